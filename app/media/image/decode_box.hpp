#pragma once

namespace lumarex {

// The box a picture is decoded into: 0 leaves that side free. Decoding
// keeps the aspect ratio and never enlarges; both sides 0 decode the
// picture at its own size. With `cover` and both sides set, the picture is
// scaled (up too) to cover the box and its centre cut out, so the picture is
// exactly the box and a tile only copies it.
struct DecodeBox {
  int width = 0;
  int height = 0;
  bool cover = false;
  bool operator==(const DecodeBox&) const = default;
};

}  // namespace lumarex
