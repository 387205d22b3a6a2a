/*
 * Builds a black page from a stack of layers: the zoom surface below, with the bar, a spinner and
 * a hidden broken sign over it. Nothing is loaded by the constructor, since the page has no size
 * yet; the first draw with a real size starts load. That fetches the preview for the surface's
 * size in device pixels, stores it in picture_, and moves state_ from loading to picture or
 * broken. drawContent paints from picture_, so load fills it before it hands the surface its
 * content.
 */
#include "ui/screens/sharing/shared_album/shared_album_fullscreen.hpp"

#include <gtkmm/button.h>

#include <algorithm>
#include <cmath>

#include "l10n/app_localizations.hpp"
#include "themes/theme_css.hpp"
#include "ui/toolkit/after_frame.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/pixel_surface.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"
#include "ui/widgets/local_image_views.hpp"
#include "ui/widgets/window_aware_app_bar.hpp"

namespace lumarex::ui {
namespace {

// The flag takes the result of adding the sheet, so a later page skips the work after a success
// and tries again after a false.
void ensureFullscreenStyles() {
  static bool added = false;
  if (added) return;
  added = addScreenStyleSheet(
      "#shared-album-fullscreen { background-color: #000000; }\n"
      ".shared-album-on-black { color: #ffffff; }\n");
}

}  // namespace

// The surface gets this object as its drawable while members are still being built, so drawContent
// must cope with a picture_ that is still null.
SharedAlbumFullscreen::SharedAlbumFullscreen(NavigatorKey key, LocaleScope& scope, RemoteImageLoader& images,
                                             SharedAlbumItem item)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
      key_(std::move(key)),
      images_(images),
      item_(std::move(item)),
      surface_(static_cast<ZoomableDrawable&>(*this)) {
  ensureFullscreenStyles();
  set_name("shared-album-fullscreen");
  surface_.set_name("shared-album-fullscreen-surface");
  surface_.set_hexpand(true);
  surface_.set_vexpand(true);
  // Connected to run before the surface's own draw handler, which still runs because onSurfaceDraw
  // returns false.
  surface_.signal_draw().connect(sigc::mem_fun(*this, &SharedAlbumFullscreen::onSurfaceDraw), false);
  overlay_.add(surface_);

  auto* back = Gtk::manage(new Gtk::Button());
  back->set_name("shared-album-fullscreen-back");
  back->set_relief(Gtk::RELIEF_NONE);
  back->get_style_context()->add_class(css_class::iconButton);
  back->get_style_context()->add_class("shared-album-on-black");
  auto* backIcon = Gtk::manage(new Gtk::Image());
  backIcon->set_from_icon_name("go-previous-symbolic", Gtk::ICON_SIZE_BUTTON);
  back->add(*backIcon);
  bindTooltip(scope, *back, [&scope] { return catalogueOf(scope).backButtonLabel(); });
  bindAccessibleName(scope, *back, [&scope] { return catalogueOf(scope).backButtonLabel(); });
  // The handler holds a copy of the key, not this page, and does nothing once the key has no
  // navigator.
  back->signal_clicked().connect([key = key_] {
    if (Navigator* navigator = key.navigator()) navigator->maybePop();
  });
  auto* bar = Gtk::manage(new WindowAwareAppBar(
      key_, scope, [name = item_.fileName] { return name; },
      WindowAwareAppBarOptions{
          .leading = back, .backgroundColor = Color(0x00000000), .foregroundColor = Color(0xFFFFFFFF)}));
  bar->set_name("shared-album-fullscreen-bar");
  bar->set_valign(Gtk::ALIGN_START);
  overlay_.add_overlay(*bar);

  spinner_.set_name("shared-album-fullscreen-spinner");
  spinner_.set_size_request(32, 32);
  spinner_.set_halign(Gtk::ALIGN_CENTER);
  spinner_.set_valign(Gtk::ALIGN_CENTER);
  spinner_.get_style_context()->add_class("shared-album-on-black");
  spinner_.start();
  overlay_.add_overlay(spinner_);
  // Lets presses and drags over the spinner reach the surface below it; the broken sign gets the
  // same.
  overlay_.set_overlay_pass_through(spinner_, true);
  broken_.set_name("shared-album-fullscreen-broken");
  broken_.set_from_icon_name("image-missing-symbolic", Gtk::ICON_SIZE_DIALOG);
  broken_.set_pixel_size(64);
  broken_.get_style_context()->add_class("shared-album-on-black");
  broken_.set_halign(Gtk::ALIGN_CENTER);
  broken_.set_valign(Gtk::ALIGN_CENTER);
  // Keeps the sign hidden through the show_all below; load shows it when there is no picture.
  broken_.set_no_show_all(true);
  overlay_.add_overlay(broken_);
  overlay_.set_overlay_pass_through(broken_, true);
  pack_start(overlay_, true, true);
  show_all();
}

SharedAlbumFullscreen::~SharedAlbumFullscreen() = default;

bool SharedAlbumFullscreen::onSurfaceDraw(const Cairo::RefPtr<Cairo::Context>&) {
  const int width = surface_.get_allocated_width();
  const int height = surface_.get_allocated_height();
  // A width or height of 1 is what GTK reports before a real allocation. started_ makes this a
  // single load, so a later resize does not fetch again. A surface of 400 by 300 at scale 2 asks
  // for 800 by 600 pixels.
  if (!started_ && width > 1 && height > 1) {
    started_ = true;
    const int scale = std::max(1, get_scale_factor());
    tasks_.start(load(width * scale, height * scale), "Showing a public album's item failed");
  }
  return false;
}

Task<void> SharedAlbumFullscreen::load(int width, int height) {
  co_await afterFrame(*this);
  const std::string url = item_.previewUrl.value_or("");
  RemoteImageOutcome outcome = co_await images_.load(url, width, height, tasks_.stopToken());
  if (outcome.pixels) picture_ = surfaceFromPixels(std::move(*outcome.pixels));
  spinner_.stop();
  spinner_.hide();
  // An outcome without pixels leaves picture_ null, and that alone decides for the broken sign.
  if (!picture_) {
    state_ = State::broken;
    broken_.show();
    co_return;
  }
  state_ = State::picture;
  // The height is raised to at least 1 so the division cannot be by zero; 1600 by 900 gives about
  // 1.78.
  const double aspect = static_cast<double>(picture_->get_width()) / std::max(1, picture_->get_height());
  surface_.setContent(
      aspect, ViewerSize{static_cast<double>(picture_->get_width()), static_cast<double>(picture_->get_height())}, url,
      item_.fileName);
  surface_.queue_draw();
}

void SharedAlbumFullscreen::drawContent(const Cairo::RefPtr<Cairo::Context>& cr, double width, double height) {
  // Black goes down first, so the bands beside a contained picture are black, and so is the whole
  // area before one has loaded.
  cr->set_source_rgb(0, 0, 0);
  cr->paint();
  if (picture_) paintPicture(cr, picture_, width, height, 1.0, PictureFit::contain, Cairo::FILTER_GOOD);
}

}  // namespace lumarex::ui
