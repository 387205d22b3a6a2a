/*
 * Loads the library, picks the photographs taken on this day in earlier years and shows them in an
 * embedded viewer, or a placeholder page in its stead. `load` writes its outcome into `failed_`,
 * `items_` and `yearsAgo_`, and `show` derives the page from the first two and swaps the single
 * child when that page changes. The captions read `yearsAgo_` later, so it has to be filled before
 * the slides are shown. Closing the viewer leads back through `handleViewerClosed`, which either
 * leaves the screen or falls back to the empty page.
 */
#include "ui/screens/occasions/on_this_day_content.hpp"

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "services/intelligence/on_this_day.hpp"
#include "themes/theme_css.hpp"
#include "ui/screens/utility/utility_load_failed_block.hpp"
#include "ui/screens/utility/utility_styles.hpp"
#include "ui/toolkit/after_frame.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/header_metrics.hpp"
#include "ui/widgets/pointer_back_listener.hpp"

namespace lumarex::ui {

namespace {

constexpr int kWideWindow = 900;
constexpr int kSpinnerSize = 32;
constexpr int kEmptyIcon = 48;

// Takes the colour as 0xRRGGBB and scales each byte to 0 to 1: 0xFF8000 gives red 1, green 128/255
// (about 0.5) and blue 0.
Gdk::RGBA rgba(std::uint32_t rgb, double alpha) {
  Gdk::RGBA color;
  color.set_rgba(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, alpha);
  return color;
}

// Black at 87 % on the light pages, white on the others.
Gdk::RGBA foreground(MediaViewerBackground background, double alpha) {
  const bool light = background == MediaViewerBackground::white || background == MediaViewerBackground::cream;
  // On light pages the given alpha is scaled, not replaced: 0.54 becomes 0.87 * 0.54, about 0.47.
  return light ? rgba(0x000000, 0.87 * alpha) : rgba(0xFFFFFF, alpha);
}

Gtk::Label* label(const std::string& name, Gdk::RGBA color) {
  auto* text = Gtk::make_managed<Gtk::Label>();
  text->set_name(name);
  text->override_color(color);
  return text;
}

// The block's texts and icon in the page's foreground, which the theme's
// colours would not reach on a dark or light page of the viewer's.
void recolour(Gtk::Widget& widget, MediaViewerBackground background) {
  if (dynamic_cast<Gtk::Label*>(&widget) != nullptr || dynamic_cast<Gtk::Image*>(&widget) != nullptr) {
    // The widget's name decides the strength: a label or image with "-text" anywhere in its name
    // is drawn at 0.54, others at full strength. Renaming such a widget changes its colour.
    const bool muted = widget.get_name().find("-text") != std::string::npos;
    widget.override_color(foreground(background, muted ? 0.54 : 1));
    return;
  }
  // A button keeps the theme's colours, label and icon included. This test has to come before the
  // container one, because a button is a container too and its children would be recoloured.
  if (dynamic_cast<Gtk::Button*>(&widget) != nullptr) return;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget))
    container->forall([background](Gtk::Widget& child) { recolour(child, background); });
}

}  // namespace

double OnThisDayContent::pageInsetFor(int windowWidth) {
  return windowWidth >= kWideWindow ? 24 : 16;
}

// The loading page is put up before the load starts, so the first frame already has something to
// show.
OnThisDayContent::OnThisDayContent(OnThisDayContentServices services, std::function<void()> onClose)
    : services_(std::move(services)), onClose_(std::move(onClose)) {
  ensureUtilityStyles();
  set_name("onThisDay");
  set_app_paintable(true);
  show();
  tasks_.start(load(true), "On this day: load failed");
}

// Revoking the token first turns callbacks still waiting in the main loop into no-ops; then the
// running loads are stopped, before the members they write to go.
OnThisDayContent::~OnThisDayContent() {
  life_.revoke();
  tasks_.stopAll();
}

// The background is asked for at each draw, while the placeholder's text colours are fixed when it
// is built. The base class draws the child afterwards, on top of the paint.
bool OnThisDayContent::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const std::uint32_t c = mediaViewerBackgroundColor(services_.background());
  cr->set_source_rgb(((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, (c & 0xFF) / 255.0);
  cr->paint();
  return Gtk::EventBox::on_draw(cr);
}

// The width is only recorded, for the inset of the next page that is built; a resize does not
// rebuild the page on show.
void OnThisDayContent::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::EventBox::on_size_allocate(allocation);
  width_ = allocation.get_width();
}

// `afterFirstFrame` holds the first load back until a frame has been drawn; Retry passes false, as
// the page is on screen by then. Clearing `failed_` and `items_` together is what takes `show`
// back to the loading page.
Task<void> OnThisDayContent::load(bool afterFirstFrame) {
  if (afterFirstFrame) co_await afterFrame(*this);
  failed_ = false;
  items_.reset();
  show();
  try {
    const auto items = co_await services_.loadAllMedia();
    const auto stored = co_await services_.allCounts();
    MediaViewCounts counts(stored.begin(), stored.end());
    const auto picked = selectOnThisDay(items, services_.now(), counts, services_.slideshowSize());
    std::vector<AlbumMediaItem> slides;
    yearsAgo_.clear();
    for (const OnThisDayItem& item : picked) {
      slides.push_back(item.item);
      yearsAgo_[item.item.id] = item.yearsAgo;
    }
    // Set only once the selection is complete, so a failure on the way leaves `items_` unset and
    // the error page is chosen.
    items_ = std::move(slides);
  } catch (const Cancelled&) {
    // A stopped load is not a failure: rethrowing ends the coroutine here, so neither `failed_`
    // nor the page is touched.
    throw;
  } catch (...) {
    log::failure("On this day: load failed", std::current_exception());
    failed_ = true;
  }
  show();
}

// This hides `Gtk::Widget::show`: called on this class it chooses a page and does not make the
// widget itself visible. A failure wins over items; unset items mean loading, an empty list means
// the empty page, anything else slides.
void OnThisDayContent::show() {
  Shows next = Shows::loading;
  if (failed_) {
    next = Shows::error;
  } else if (items_) {
    next = items_->empty() ? Shows::empty : Shows::slides;
  }
  // The page is rebuilt only when its kind changes, so new items alone would not replace slides
  // already shown. The test for `child_` lets the first call through, when `shows_` already reads
  // loading.
  if (child_ && next == shows_) return;
  shows_ = next;
  // The child is taken out of the container before its owner `child_` destroys it.
  if (child_) remove();
  child_.reset();
  if (shows_ == Shows::slides) {
    MediaViewerContentOptions options;
    options.title = catalogueOf(services_.scope).onThisDayTitle();
    options.items = *items_;
    options.initialIndex = 0;
    options.horizontalPagePadding = pageInsetFor(width_ > 0 ? width_ : get_allocated_width());
    options.autoStartSlideshow = false;
    options.openedFromOutside = false;
    options.holdsOriginal = false;
    options.viewCounts = services_.viewCounts;
    options.onClosed = [this, alive = life_.token()](MediaViewerRouteResult result) {
      // The viewer calls from inside itself: it goes in the next step.
      Glib::signal_idle().connect_once([this, alive, result = std::move(result)] {
        // The screen may have gone between the viewer's call and this idle step; the token is
        // checked before `this` is used.
        if (alive) handleViewerClosed(result);
      });
    };
    options.captionBuilder = [this](LocaleScope& scope, const AlbumMediaItem& item) {
      return buildCaption(scope, item);
    };
    options.chromeLayout = MediaViewerChromeLayout::cornerMenu;
    child_ = services_.buildViewer(std::move(options));
  } else {
    child_ = buildPlaceholder();
  }
  add(*child_);
  child_->show_all();
}

// An item without an entry in `yearsAgo_` gets no years line, just its file name.
std::unique_ptr<Gtk::Widget> OnThisDayContent::buildCaption(LocaleScope& scope, const AlbumMediaItem& item) const {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  box->set_name("on-this-day-caption");
  if (const auto found = yearsAgo_.find(item.id); found != yearsAgo_.end()) {
    auto* years = label("on-this-day-years-ago", rgba(0xFFFFFF, 1));
    years->get_style_context()->add_class(textRoleClass("headlineSmall"));
    years->set_xalign(0);
    // Markup is needed for the bold type, so the translated text is escaped first; a "&" or "<" in
    // it would otherwise be read as markup.
    years->set_markup("<b>" + Glib::Markup::escape_text(catalogueOf(scope).onThisDayYearsAgo(found->second)) + "</b>");
    box->pack_start(*years, false, false);
  }
  auto* name = label("on-this-day-file-name", rgba(0xFFFFFF, 0.7));
  name->get_style_context()->add_class(textRoleClass("bodySmall"));
  name->set_xalign(0);
  name->set_ellipsize(Pango::ELLIPSIZE_END);
  name->set_single_line_mode(true);
  // File names are the user's text: plain, never markup.
  name->set_text(item.fileName);
  box->pack_start(*name, false, false);
  return box;
}

// Reads `shows_`, so `show` has to set it before calling. The body fills the overlay and the top
// bar lies over it, which keeps a way back on pages that have no viewer.
std::unique_ptr<Gtk::Widget> OnThisDayContent::buildPlaceholder() {
  const MediaViewerBackground background = services_.background();
  auto* page = Gtk::make_managed<Gtk::Overlay>();
  page->set_name("on-this-day-placeholder");
  auto alive = life_.token();
  Gtk::Widget* body = nullptr;
  if (shows_ == Shows::loading) {
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("on-this-day-spinner");
    spinner->set_size_request(kSpinnerSize, kSpinnerSize);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->override_color(foreground(background, 0.7));
    spinner->start();
    body = spinner;
  } else if (shows_ == Shows::error) {
    body = Gtk::make_managed<UtilityLoadFailedBlock>(
        services_.scope, "on-this-day-load-failed", true,
        [this] { tasks_.start(load(false), "On this day: load failed"); }, HeaderMetrics::expandedHeight());
    recolour(*body, background);
  } else {
    auto* empty = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 0);
    empty->set_name("on-this-day-empty");
    empty->set_halign(Gtk::ALIGN_CENTER);
    empty->set_valign(Gtk::ALIGN_CENTER);
    empty->set_border_width(32);
    auto* image = Gtk::make_managed<Gtk::Image>();
    image->set_from_icon_name("x-office-calendar-symbolic", Gtk::ICON_SIZE_BUTTON);
    image->set_pixel_size(kEmptyIcon);
    image->override_color(foreground(background, 0.24));
    auto* title = label("on-this-day-empty-title", foreground(background, 1));
    title->get_style_context()->add_class(textRoleClass("titleLarge"));
    title->set_justify(Gtk::JUSTIFY_CENTER);
    title->set_line_wrap(true);
    bindLabel(services_.scope, *title, [this] { return catalogueOf(services_.scope).onThisDayEmptyTitle(); });
    auto* text = label("on-this-day-empty-text", foreground(background, 0.54));
    text->get_style_context()->add_class(textRoleClass("bodyMedium"));
    text->set_justify(Gtk::JUSTIFY_CENTER);
    text->set_line_wrap(true);
    text->set_max_width_chars(48);
    bindLabel(services_.scope, *text, [this] { return catalogueOf(services_.scope).onThisDayEmptyDescription(); });
    empty->pack_start(*image, false, false);
    title->set_margin_top(16);
    text->set_margin_top(8);
    empty->pack_start(*title, false, false);
    empty->pack_start(*text, false, false);
    body = empty;
  }
  page->add(*body);

  auto* row = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
  row->set_name("on-this-day-header-row");
  auto* back = makeUtilityIconButton(
      services_.scope, "on-this-day-back", "go-previous-symbolic",
      [this] { return catalogueOf(services_.scope).backButtonLabel(); }, true,
      [this, alive] {
        if (alive) close();
      });
  back->override_color(rgba(0xFFFFFF, 1));
  row->pack_start(*back, false, false);
  auto* title = label("on-this-day-title", rgba(0xFFFFFF, 1));
  title->get_style_context()->add_class(utility_class::title);
  title->set_xalign(0);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_single_line_mode(true);
  title->set_margin_start(static_cast<int>(HeaderMetrics::leadingGap()));
  bindLabel(services_.scope, *title, [this] { return catalogueOf(services_.scope).onThisDayTitle(); });
  row->pack_start(*title, true, true);
  auto* shell = Gtk::make_managed<UtilityHeaderShell>(
      *row,
      UtilityHeaderShellOptions{.horizontalPadding = pageInsetFor(width_), .collapsible = false, .overImage = true});
  // Aligned to the start, the bar keeps its own height at the top edge instead of being stretched
  // over the whole page.
  shell->set_valign(Gtk::ALIGN_START);
  page->add_overlay(*shell);
  return std::make_unique<PointerBackListener>(
      [this, alive] {
        if (alive) close();
      },
      *page);
}

// Slides left in the result mean the user just closed the viewer, so the screen closes too. With
// none left, an empty list is stored rather than unset items, because unset would select the
// loading page with no load running to end it.
void OnThisDayContent::handleViewerClosed(const MediaViewerRouteResult& result) {
  if (!result.items().empty()) {
    close();
    return;
  }
  items_ = std::vector<AlbumMediaItem>{};
  show();
}

void OnThisDayContent::close() {
  if (onClose_) onClose_();
}

}  // namespace lumarex::ui
