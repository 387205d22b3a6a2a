/*
 * Draws a round account picture and keeps its photo in step with the account shown. A new address
 * clears the old photo and asks the cache for a file; the path, known at once or awaited in
 * resolve, goes through usePath to load, which decodes it on a worker and queues a redraw. Late
 * answers are dropped at two points: resolve compares addresses, load compares generation numbers.
 * Drawing reads whatever state is there, so initials or icon stand in until the photo arrives.
 */
#include "ui/features/account/account_avatar.hpp"

#include <gdkmm/general.h>
#include <pangomm/layout.h>

#include <cmath>

#include "core/async.hpp"
#include "core/on_worker.hpp"
#include "screen_logic/account/account_initials.hpp"
#include "services/profile_photo/profile_photo_cache.hpp"
#include "ui/features/sidebar/symbolic_icon.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

// The photo's file scaled to cover a square of `side` pixels, centred and
// cropped; null when it cannot be read.
Glib::RefPtr<Gdk::Pixbuf> readCovering(const std::filesystem::path& path, int side) {
  GError* error = nullptr;
  GdkPixbuf* raw = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (raw == nullptr) {
    if (error != nullptr) g_error_free(error);
    return {};
  }
  // wrap takes over the reference that the C call returned, so there is no unref here.
  Glib::RefPtr<Gdk::Pixbuf> image = Glib::wrap(raw);
  // Turning the image upright can swap width and height, so the size is read after this step.
  if (Glib::RefPtr<Gdk::Pixbuf> upright = image->apply_embedded_orientation()) image = upright;
  const int width = image->get_width(), height = image->get_height();
  if (width <= 0 || height <= 0) return {};
  const int shorter = std::min(width, height);
  // The crop is centred on the longer side: 400x300 gives a 300 pixel square at (50, 0). It shares
  // the pixels of the full image until scale_simple makes its own copy.
  auto square = Gdk::Pixbuf::create_subpixbuf(image, (width - shorter) / 2, (height - shorter) / 2, shorter, shorter);
  return square->scale_simple(side, side, Gdk::INTERP_BILINEAR);
}

}  // namespace

AccountAvatar::AccountAvatar(double radius, ProfilePhotoCache* photos) : radius_(radius), photos_(photos) {
  set_name("account-avatar");
  // Rounded up so the whole circle fits: a radius of 16.2 asks for 33 pixels, not 32.
  const int side = static_cast<int>(std::ceil(radius * 2));
  set_size_request(side, side);
  set_halign(Gtk::ALIGN_CENTER);
  set_valign(Gtk::ALIGN_CENTER);
}

AccountAvatar::~AccountAvatar() {
  // A resolve still waiting on the cache outlives the avatar; revoking makes its token false, so
  // it ends without touching members.
  life_.revoke();
}

void AccountAvatar::setAccount(const std::string& name, const std::string& photoAddress) {
  if (name != name_) {
    name_ = name;
    initials_ = accountInitials(name_);
    queue_draw();
  }
  // A change of name alone stops here and keeps the photo.
  if (photoAddress == address_) return;
  address_ = photoAddress;
  // The old address's file is forgotten before anything else happens.
  path_.reset();
  photo_.reset();
  // Raised here as well as in usePath, because an empty or uncached address may not reach usePath,
  // and a read still running for the old address must be dropped even so.
  ++generation_;
  queue_draw();
  lookUpPhoto();
}

void AccountAvatar::lookUpPhoto() {
  if (address_.empty() || photos_ == nullptr) return;
  if (auto known = photos_->cachedPathFor(address_)) return usePath(std::move(*known));
  // Runs to its end on its own: the photo cache's download is shared with
  // other callers and would stay in flight for good if this one went away.
  spawn(resolve(address_), "The profile photo could not be resolved");
}

Task<void> AccountAvatar::resolve(std::string address) {
  const LifeToken alive = life_.token();
  ProfilePhotoCache& photos = *photos_;
  std::optional<std::filesystem::path> path = co_await photos.resolve(address);
  // The token is tested first because address_ may be read only while the avatar exists. The
  // address parameter is the coroutine's own copy, so it still names what was asked for.
  if (!alive || !path || address != address_) co_return;
  usePath(std::move(*path));
}

void AccountAvatar::usePath(std::filesystem::path path) {
  path_ = std::move(path);
  photo_.reset();
  // The number is handed to load by value: if a second path arrives while the first is being read,
  // the first finds 1 against a current 2 and is dropped.
  const std::uint64_t generation = ++generation_;
  tasks_.start(load(*path_, generation), "The profile photo could not be read");
}

Task<void> AccountAvatar::load(std::filesystem::path path, std::uint64_t generation) {
  // Decoded at device resolution: radius 20 at scale factor 2 gives 80 pixels, which on_draw
  // shrinks back to 40 units so the photo stays sharp.
  const int side = static_cast<int>(std::ceil(radius_ * 2)) * std::max(1, get_scale_factor());
  // The worker gets copies of the path and size and no pointer to the widget; members are touched
  // only after the await.
  auto image = co_await onWorker(Lane::io, [path, side] { return readCovering(path, side); });
  if (generation != generation_ || !image) co_return;
  photo_ = std::move(image);
  queue_draw();
}

bool AccountAvatar::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double r = radius_;
  const double cx = get_allocated_width() / 2.0, cy = get_allocated_height() / 2.0;
  const Color primary = themeColor(*this, "lumarex_primary");
  const Color surface = themeColor(*this, "lumarex_surface", Color(0xFFFFFFFF));
  cr->arc(cx, cy, r, 0, 2 * M_PI);
  setSourceColor(cr, surface);
  // Keeps the arc as the current path, so the translucent tint below fills the same circle over
  // the opaque surface colour.
  cr->fill_preserve();
  setSourceColor(cr, primary.withAlpha(56));
  cr->fill();
  if (!initials_.empty()) {
    auto layout = create_pango_layout(initials_);
    Pango::FontDescription font = get_style_context()->get_font(get_state_flags());
    font.set_weight(Pango::WEIGHT_BOLD);
    // An absolute size is in device units and ignores the font resolution: radius 20 with factor
    // 0.72 gives 14.4.
    font.set_absolute_size(r * (initials_.size() > 2 ? 0.62 : 0.72) * PANGO_SCALE);
    layout->set_font_description(font);
    int w = 0, h = 0;
    layout->get_pixel_size(w, h);
    setSourceColor(cr, primary);
    cr->move_to(cx - w / 2.0, cy - h / 2.0);
    layout->show_in_cairo_context(cr);
  } else if (Glib::RefPtr<Gdk::Pixbuf> icon =
                 loadSymbolicIcon(*this, "avatar-default-symbolic", static_cast<int>(std::round(r)))) {
    Gdk::Cairo::set_source_pixbuf(cr, icon, cx - icon->get_width() / 2.0, cy - icon->get_height() / 2.0);
    cr->paint_with_alpha(0.85);
  }
  if (photo_) {
    // Clip, translation and scale apply to the photo alone; restore undoes all three.
    cr->save();
    cr->arc(cx, cy, r, 0, 2 * M_PI);
    cr->clip();
    cr->translate(cx - r, cy - r);
    const double scale = 2 * r / photo_->get_width();
    cr->scale(scale, scale);
    Gdk::Cairo::set_source_pixbuf(cr, photo_, 0, 0);
    cr->paint();
    cr->restore();
  }
  return true;
}

}  // namespace lumarex::ui
