/*
 * Shows one picture that is loaded at most once, at a size known only when the widget is drawn.
 * The first draw with a real allocation starts the load task, which waits for the loader, converts
 * the pixels to a surface and calls enter() with the final state. That queues the draw which
 * paints the picture or the broken background. A later resize scales the same surface and fetches
 * nothing again.
 */
#include "ui/widgets/remote_image.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/toolkit/after_frame.hpp"
#include "ui/toolkit/pixel_surface.hpp"
#include "ui/widgets/component_styles.hpp"
#include "ui/widgets/local_image_views.hpp"

namespace lumarex::ui {
namespace {

// The radius is limited to half the shorter side, so 30 on a 40 by 20 box becomes 10 and the short
// ends turn into half circles. The four arcs run clockwise from the top right, and Cairo joins
// them with straight edges.
void roundedBox(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height, double radius) {
  radius = std::min({radius, width / 2, height / 2});
  if (radius <= 0) {
    cr->rectangle(0, 0, width, height);
    return;
  }
  constexpr double quarter = std::numbers::pi / 2;
  // Keeps a current point left in the context from being joined to the first arc by a line.
  cr->begin_new_sub_path();
  cr->arc(width - radius, radius, radius, -quarter, 0);
  cr->arc(width - radius, height - radius, radius, 0, quarter);
  cr->arc(radius, height - radius, radius, quarter, 2 * quarter);
  cr->arc(radius, radius, radius, 2 * quarter, 3 * quarter);
  cr->close_path();
}

}  // namespace

RemoteImage::RemoteImage(RemoteImageLoader& loader, std::string url, Options options)
    : loader_(loader), url_(std::move(url)), options_(std::move(options)) {
  set_name("remoteImage");
  canvas_.set_name("remoteImageCanvas");
  canvas_.signal_draw().connect(sigc::mem_fun(*this, &RemoteImage::draw));
  add(canvas_);
  spinner_.set_name("remoteImageSpinner");
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.start();
  add_overlay(spinner_);
  brokenSign_.set_name("remoteImageBroken");
  brokenSign_.set_from_icon_name("image-missing-symbolic", Gtk::ICON_SIZE_DIALOG);
  brokenSign_.set_halign(Gtk::ALIGN_CENTER);
  brokenSign_.set_valign(Gtk::ALIGN_CENTER);
  // Keeps a show_all from above from revealing the sign while the picture loads.
  brokenSign_.set_no_show_all(true);
  add_overlay(brokenSign_);
  // The signs never take the pointer from whatever holds the picture.
  set_overlay_pass_through(spinner_, true);
  set_overlay_pass_through(brokenSign_, true);
  show_all_children();
}

RemoteImage::~RemoteImage() = default;

bool RemoteImage::draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = canvas_.get_allocated_width();
  const double height = canvas_.get_allocated_height();
  // A widget that has not been laid out reports a size of 1 by 1, which would request a useless
  // picture.
  if (!started_ && width > 1 && height > 1) {
    // Set before the task starts, so further draws during the load do not start another.
    started_ = true;
    const int scale = std::max(1, get_scale_factor());
    // The loader gets device pixels, rounded up: 100 by 60 at scale 2 asks for 200 by 120.
    tasks_.start(load(int(std::ceil(width * scale)), int(std::ceil(height * scale))), "Remote image failed");
  }
  if (state_ == State::loading) return false;
  cr->save();
  roundedBox(cr, width, height, options_.cornerRadius);
  cr->clip();
  if (state_ == State::picture && picture_) {
    paintPicture(cr, picture_, width, height, 1.0, PictureFit::cover, Cairo::FILTER_GOOD);
  } else {
    const Color fill = themeColor(*this, "lumarex_surface_highest");
    cr->set_source_rgba(fill.red() / 255.0, fill.green() / 255.0, fill.blue() / 255.0, fill.alpha() / 255.0);
    cr->paint();
  }
  cr->restore();
  return false;
}

Task<void> RemoteImage::load(int width, int height) {
  // Started by a draw: what follows (a refused address ends at once) runs
  // outside it.
  co_await afterFrame(*this);
  // The stop token comes from the widget's own task scope and so ties the load to the widget's
  // life.
  RemoteImageOutcome outcome = co_await loader_.load(url_, width, height, tasks_.stopToken());
  if (outcome.pixels) {
    // Pixels that give no surface fall through to the broken state as undecodable.
    picture_ = surfaceFromPixels(std::move(*outcome.pixels));
    if (picture_) {
      enter(State::picture);
      co_return;
    }
    outcome.failure = RemoteImageFailure::undecodable;
  }
  // Stored before the state changes, so onBroken can already read the reason. An outcome with
  // neither pixels nor a failure counts as undecodable.
  failure_ = outcome.failure.value_or(RemoteImageFailure::undecodable);
  enter(State::broken);
  if (options_.onBroken) options_.onBroken();
}

void RemoteImage::enter(State state) {
  state_ = state;
  spinner_.stop();
  // Without this a later show_all would bring the spinner back over the finished picture.
  spinner_.set_no_show_all(true);
  spinner_.hide();
  brokenSign_.set_visible(state == State::broken);
  canvas_.queue_draw();
}

}  // namespace lumarex::ui
