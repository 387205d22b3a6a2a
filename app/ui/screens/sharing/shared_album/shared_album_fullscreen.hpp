#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include <optional>

#include "core/navigator_key.hpp"
#include "core/task_scope.hpp"
#include "models/sharing/shared_album_contents.hpp"
#include "services/remote_image/remote_image_loader.hpp"
#include "ui/features/viewer/zoomable_media_surface_view.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// One item of a public album on black: a see-through top bar titled with
// its file name and a back button, and its preview fitted inside the page
// on the zoom-and-pan surface; a spinner while it loads, the broken sign
// when it cannot be shown. Named "shared-album-fullscreen".
class SharedAlbumFullscreen : public Gtk::Box, private ZoomableDrawable {
 public:
  enum class State { loading, picture, broken };

  SharedAlbumFullscreen(NavigatorKey key, LocaleScope& scope, RemoteImageLoader& images, SharedAlbumItem item);
  ~SharedAlbumFullscreen() override;

  const SharedAlbumItem& item() const { return item_; }
  State state() const { return state_; }
  ZoomableMediaSurfaceView& surface() { return surface_; }

 private:
  void drawContent(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) override;
  bool onSurfaceDraw(const Cairo::RefPtr<Cairo::Context>& cr);
  Task<void> load(int width, int height);

  NavigatorKey key_;
  RemoteImageLoader& images_;
  SharedAlbumItem item_;
  State state_ = State::loading;
  bool started_ = false;
  Cairo::RefPtr<Cairo::ImageSurface> picture_;
  Gtk::Overlay overlay_;
  ZoomableMediaSurfaceView surface_;
  Gtk::Spinner spinner_;
  Gtk::Image broken_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
