#pragma once

#include <gtkmm/drawingarea.h>
#include <gtkmm/image.h>
#include <gtkmm/overlay.h>
#include <gtkmm/spinner.h>

#include <functional>
#include <string>

#include "core/task_scope.hpp"
#include "services/remote_image/remote_image_loader.hpp"

namespace lumarex::ui {

// What a RemoteImage does beyond showing its picture.
struct RemoteImageOptions {
  // Called once when the broken state shows, never after the widget went.
  std::function<void()> onBroken;
  // Rounds the picture's and the broken state's corners.
  double cornerRadius = 0;
};

// A picture from a web address that someone else chose: a spinner while it
// loads, then the picture drawn with Cairo to cover the allocation, or a
// broken-picture sign on the surface-container colour when it cannot be
// shown (refused address, failed or oversized answer, bytes that are no
// JPEG, PNG or WebP). Loading starts at the first draw, for the allocation's
// device size; the fetch and the decode end when the widget goes, and no
// callback runs after that.
class RemoteImage : public Gtk::Overlay {
 public:
  enum class State { loading, picture, broken };

  using Options = RemoteImageOptions;

  RemoteImage(RemoteImageLoader& loader, std::string url, Options options = {});
  ~RemoteImage() override;

  const std::string& url() const noexcept { return url_; }
  State state() const noexcept { return state_; }
  // Why the broken state shows; none in the other states.
  std::optional<RemoteImageFailure> failure() const noexcept { return failure_; }

 private:
  bool draw(const Cairo::RefPtr<Cairo::Context>& cr);
  Task<void> load(int width, int height);
  void enter(State state);

  RemoteImageLoader& loader_;
  std::string url_;
  Options options_;
  State state_ = State::loading;
  std::optional<RemoteImageFailure> failure_;
  bool started_ = false;
  Cairo::RefPtr<Cairo::ImageSurface> picture_;
  Gtk::DrawingArea canvas_;
  Gtk::Spinner spinner_;
  Gtk::Image brokenSign_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
