/*
 * Paints a two-colour picture, encodes it as HEVC in a HEIF container and returns the bytes; a
 * separate reader finds the red corner in a decoded image. The primary is encoded first, because
 * the thumbnail is attached to its handle. Failures reported by libheif become exceptions, and the
 * owners in heifFile release what they hold when one is thrown.
 */
#include "heif_test_files.hpp"

#include <libheif/heif.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lumarex::testing {
namespace {

void check(const heif_error& error) {
  if (error.code != heif_error_Ok) throw std::runtime_error(error.message ? error.message : "libheif failed");
}

// The caller owns the returned image and must release it.
heif_image* picture(const HeifFileRecipe& recipe) {
  const bool deep = recipe.bitDepth > 8;
  heif_image* image = nullptr;
  check(heif_image_create(recipe.width, recipe.height, heif_colorspace_RGB,
                          deep ? heif_chroma_interleaved_RRGGBB_LE : heif_chroma_interleaved_RGB, &image));
  check(heif_image_add_plane(image, heif_channel_interleaved, recipe.width, recipe.height, recipe.bitDepth));
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  // The largest sample value: 255 for 8 bits, 1023 for 10.
  const int top = (1 << recipe.bitDepth) - 1;
  for (int y = 0; y < recipe.height; ++y) {
    for (int x = 0; x < recipe.width; ++x) {
      // Integer division: at 96 x 64 the red block is 32 x 21 pixels.
      const bool red = x < recipe.width / 3 && y < recipe.height / 3;
      const std::array<int, 3> rgb{red ? top : 0, 0, red ? 0 : top};
      for (int band = 0; band < 3; ++band) {
        if (deep) {
          // Two bytes per sample make six per pixel. The stride is in bytes and may exceed the
          // row's own length.
          std::uint8_t* at = plane + y * stride + (x * 3 + band) * 2;
          // Low byte first, as the _LE chroma requires: 1023 is stored as FF 03.
          at[0] = std::uint8_t(rgb[std::size_t(band)] & 0xFF);
          at[1] = std::uint8_t(rgb[std::size_t(band)] >> 8);
        } else {
          plane[y * stride + x * 3 + band] = std::uint8_t(rgb[std::size_t(band)]);
        }
      }
    }
  }
  return image;
}

// Appending gives the same file whether the data comes in one call or several.
heif_error writeToString(heif_context*, const void* data, size_t size, void* userdata) {
  static_cast<std::string*>(userdata)->append(static_cast<const char*>(data), size);
  return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

}  // namespace

std::string heifFile(const HeifFileRecipe& recipe) {
  std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(), heif_context_free);
  heif_encoder* encoder = nullptr;
  check(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &encoder));
  std::unique_ptr<heif_encoder, decltype(&heif_encoder_release)> encoderOwner(encoder, heif_encoder_release);
  check(heif_encoder_set_lossy_quality(encoder, 90));
  std::unique_ptr<heif_image, decltype(&heif_image_release)> image(picture(recipe), heif_image_release);
  std::unique_ptr<heif_encoding_options, decltype(&heif_encoding_options_free)> options(heif_encoding_options_alloc(),
                                                                                        heif_encoding_options_free);
  // The cast works because libheif numbers its orientations like the EXIF tag, 1 to 8.
  options->image_orientation = static_cast<heif_orientation>(recipe.orientation);
  // Left at its defaults, so a thumbnail encoded with it gets no turn or mirror of its own.
  std::unique_ptr<heif_encoding_options, decltype(&heif_encoding_options_free)> plain(heif_encoding_options_alloc(),
                                                                                      heif_encoding_options_free);
  heif_image_handle* primary = nullptr;
  check(heif_context_encode_image(context.get(), image.get(), encoder, options.get(), &primary));
  std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> primaryOwner(primary,
                                                                                        heif_image_handle_release);
  if (recipe.thumbnail > 0) {
    heif_image_handle* thumbnail = nullptr;
    check(heif_context_encode_thumbnail(context.get(), image.get(), primary, encoder,
                                        recipe.thumbnailOwnsTransforms ? options.get() : plain.get(), recipe.thumbnail,
                                        &thumbnail));
    // Only the handle is released; the thumbnail stays in the context and is written with it.
    if (thumbnail) heif_image_handle_release(thumbnail);
  }
  std::string bytes;
  heif_writer writer{1, writeToString};
  check(heif_context_write(context.get(), &writer, &bytes));
  return bytes;
}

std::string redCorner(const vips::VImage& image) {
  // Samples lie one pixel in from the edges, and the first red one decides.
  const int right = image.width() - 2;
  const int bottom = image.height() - 2;
  const std::array<std::pair<const char*, std::array<int, 2>>, 4> corners{{
      {"top left", {1, 1}},
      {"top right", {right, 1}},
      {"bottom left", {1, bottom}},
      {"bottom right", {right, bottom}},
  }};
  for (const auto& [name, at] : corners) {
    const std::vector<double> pixel = image.getpoint(at[0], at[1]);
    // The wide margins allow for lossy coding, and the size check for images of fewer than three
    // bands.
    if (pixel.size() >= 3 && pixel[0] > 160 && pixel[2] < 96) return name;
  }
  return "none";
}

}  // namespace lumarex::testing
