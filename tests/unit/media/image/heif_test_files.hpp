#pragma once

#include <string>
#include <vips/vips8>

// HEIF files written in memory with libheif's encoder, for the decoder and
// thumbnail tests: a picture blue all over but for a red block in its
// top-left corner (a third of each side), so that every turn and mirror
// shows where that corner went.
namespace lumarex::testing {

struct HeifFileRecipe {
  int width = 96;
  int height = 64;
  // The EXIF tag value (1-8) the file's "irot"/"imir" express.
  int orientation = 1;
  // The embedded thumbnail's box (longer side); 0 embeds none.
  int thumbnail = 48;
  // The thumbnail carries the primary's turn and mirror itself, rather than
  // none of its own.
  bool thumbnailOwnsTransforms = false;
  // 8, or 10 for a file of more bits per sample.
  int bitDepth = 8;
};

std::string heifFile(const HeifFileRecipe& recipe);

// Which corner of `image` is red: "top left", "top right", "bottom left",
// "bottom right", or "none".
std::string redCorner(const vips::VImage& image);

}  // namespace lumarex::testing
