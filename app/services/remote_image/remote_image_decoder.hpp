#pragma once

#include <string_view>

#include "services/remote_image/remote_image_outcome.hpp"

// Decoding of image bytes that a stranger chose (the pictures of a public
// album). Blocks: run it on the CPU lane.
namespace lumarex {

// The kinds of picture a remote image may be: everything else is refused
// before any decoder sees it.
enum class RemoteImageKind { jpeg, png, webp };

// The kind by the bytes' head; none for any other (SVG, TIFF, GIF, HEIF,
// text), whatever the answer's content type said.
std::optional<RemoteImageKind> sniffRemoteImageKind(std::string_view head);

// `bytes` decoded from memory, shrunk on load to just cover a box of
// `width` × `height` pixels (never enlarged, orientation applied); refused
// without decoding when the kind is not one of RemoteImageKind or the header
// states more pixels than the codec's limit. Never throws.
RemoteImageOutcome decodeRemoteImage(std::string_view bytes, int width, int height);

}  // namespace lumarex
