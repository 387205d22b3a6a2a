#pragma once

#include <cairomm/surface.h>

#include <filesystem>

namespace lumarex::testing {

// Writes an ARGB32 (or RGB24) image as an 8-bit RGBA PNG: rows unfiltered, deflated at
// zlib's fastest level. Screenshots are for looking at, and at a higher
// level (or through a GdkPixbuf copy) their writing took a fifth of a UI
// test's time. Answers false when the file could not be written.
bool writePngFile(const Cairo::RefPtr<Cairo::ImageSurface>& image, const std::filesystem::path& path);

}  // namespace lumarex::testing
