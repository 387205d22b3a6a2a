/*
 * Decodes pictures through GdkPixbuf into vips images and encodes vips images as BMP. For
 * decoding, the bytes go to a loader in chunks while two signal handlers record in a SizeCheck
 * whether the size is acceptable and how far down rows were filled. The result is judged only
 * after the loader is closed, then converted to RGBA and handed to vips. Failures from either
 * library come back as nullopt.
 */
#include "media/image/engine_image_codec.hpp"

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>

#include "engine/glib_handles.hpp"
#include "media/image/image_codec.hpp"

namespace lumarex {
namespace {

// Bytes handed to the loader at a time: small enough that the header has
// been read, and checked, before much of the image is decoded.
constexpr std::size_t kLoaderChunk = 16 * 1024;

struct SizeCheck {
  bool tooLarge = false;
  // The lowest row the loader reported as decoded; some loaders end a
  // truncated file without an error, with the rows below never filled.
  bool updated = false;
  int bottom = 0;
};

// Runs inside a loader write or close as soon as the dimensions are known, so the feeding loop can
// stop before the remaining chunks.
void onSizePrepared(GdkPixbufLoader*, int width, int height, gpointer data) {
  if (width <= 0 || height <= 0 || exceedsPixelLimit(width, height)) static_cast<SizeCheck*>(data)->tooLarge = true;
}

void onAreaUpdated(GdkPixbufLoader*, int, int y, int, int height, gpointer data) {
  auto* check = static_cast<SizeCheck*>(data);
  check->updated = true;
  check->bottom = std::max(check->bottom, y + height);
}

}  // namespace

std::optional<vips::VImage> decodeImageWithEngine(std::string_view bytes, bool* tooLarge) {
  if (tooLarge != nullptr) *tooLarge = false;
  if (bytes.empty()) return std::nullopt;
  glib::Object<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  SizeCheck check;
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(onSizePrepared), &check);
  g_signal_connect(loader.get(), "area-updated", G_CALLBACK(onAreaUpdated), &check);
  bool ok = true;
  for (std::size_t at = 0; at < bytes.size() && ok && !check.tooLarge; at += kLoaderChunk) {
    const std::size_t count = std::min(kLoaderChunk, bytes.size() - at);
    glib::Error error;
    ok = gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(bytes.data() + at), count, error.out());
  }
  glib::Error closeError;
  // Closing is needed even after a failed write or an early stop, since a loader must be closed
  // before it is released. It also reports errors that show only at the end of the data.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), closeError.out());
  // This comes before the ok check, because stopping early can make the close fail too and the
  // caller should still learn that size was the reason.
  if (check.tooLarge) {
    if (tooLarge != nullptr) *tooLarge = true;
    return std::nullopt;
  }
  if (!ok || !closed) return std::nullopt;
  GdkPixbuf* frame = gdk_pixbuf_loader_get_pixbuf(loader.get());  // owned by the loader
  if (frame == nullptr) return std::nullopt;
  // Adding alpha gives a new pixbuf with four channels whatever the frame had, and FALSE means no
  // colour is made transparent.
  glib::Object<GdkPixbuf> rgba(gdk_pixbuf_add_alpha(frame, FALSE, 0, 0, 0));
  if (!rgba || gdk_pixbuf_get_bits_per_sample(rgba.get()) != 8 || gdk_pixbuf_get_n_channels(rgba.get()) != 4)
    return std::nullopt;
  const int width = gdk_pixbuf_get_width(rgba.get());
  const int height = gdk_pixbuf_get_height(rgba.get());
  // With height 1000 and the lowest reported row end at 640, the picture is rejected as cut short.
  // Loaders that reported no area are not judged by this.
  if (check.updated && check.bottom < height) return std::nullopt;
  if (width <= 0 || height <= 0 || exceedsPixelLimit(width, height)) {
    if (tooLarge != nullptr && width > 0 && height > 0) *tooLarge = true;
    return std::nullopt;
  }
  try {
    // The row stride is passed along because rows may be padded beyond width * 4 bytes.
    return rasterFromMemory(gdk_pixbuf_read_pixels(rgba.get()), width, height, 4,
                            static_cast<std::size_t>(gdk_pixbuf_get_rowstride(rgba.get())));
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

std::optional<std::string> encodeBmpWithEngine(const vips::VImage& image) {
  try {
    vips::VImage rgb = image;
    // Grey images, with or without alpha, become RGB here, as the pixbuf takes only three or four
    // bands.
    if (rgb.bands() < 3) rgb = rgb.colourspace(VIPS_INTERPRETATION_sRGB);
    if (rgb.bands() > 4) rgb = rgb.extract_band(0, vips::VImage::option()->set("n", 4));
    // Puts the pixels in one memory block without row padding, which the stride of width * bands
    // below relies on.
    rgb = rgb.copy_memory();
    const int bands = rgb.bands();
    const int width = rgb.width();
    const int height = rgb.height();
    const auto* pixels = static_cast<const guchar*>(rgb.data());
    // The pixbuf borrows the pixels and has no release function, so rgb must outlive it.
    glib::Object<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, bands == 4, 8, width, height,
                                                            width * bands, nullptr, nullptr));
    if (!pixbuf) return std::nullopt;
    gchar* buffer = nullptr;
    gsize size = 0;
    glib::Error error;
    if (!gdk_pixbuf_save_to_buffer(pixbuf.get(), &buffer, &size, "bmp", error.out(), nullptr)) return std::nullopt;
    // The saved buffer belongs to GLib's allocator, so it is copied out and then released with
    // g_free.
    std::string out(buffer, size);
    g_free(buffer);
    return out;
  } catch (const vips::VError&) {
    return std::nullopt;
  }
}

}  // namespace lumarex
