/*
 * Shows the tags in use with their counts as a scrolling list of buttons under an overlaid header,
 * and reports clicks through the callbacks in the config. What the body shows follows from two
 * optionals, the counts and the error text: a load fills one of them, then showBody() drops the
 * old body widget and builds the one that fits. The constructor builds header and spinner before
 * it starts the load, and retry() clears both optionals and takes the same path again. The row and
 * header handlers hold a token that the destructor revokes before it stops the tasks.
 */
#include "ui/screens/utility/tag_browse_view_content.hpp"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/spinner.h>

#include <cmath>

#include "core/cancelled.hpp"
#include "core/log.hpp"
#include "screen_logic/utility/tag_counts_order.hpp"
#include "ui/screens/utility/utility_load_failed_block.hpp"
#include "ui/screens/utility/utility_styles.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/header_metrics.hpp"

namespace lumarex::ui {

namespace {

constexpr int kSpinnerSize = 32;
constexpr int kTagSquare = 40;
constexpr int kTagIcon = 20;
constexpr int kRowSpacing = 4;
constexpr int kEmptyIcon = 48;

Gtk::Label* plainLabel(const std::string& text) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  return label;
}

Gtk::Image* icon(const std::string& name, int size) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(name, Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  return image;
}

}  // namespace

TagBrowseViewContent::TagBrowseViewContent(LocaleScope& scope, TagCountsLoader loader, TagBrowseViewConfig config)
    : scope_(scope), loader_(std::move(loader)), config_(std::move(config)) {
  ensureUtilityStyles();
  set_name("tagBrowse");
  bodySlot_.set_name("tag-browse-body");
  // The body is the overlay's main child and the header floats above it, so only this margin keeps
  // the first row from lying under the header.
  bodySlot_.set_margin_top(static_cast<int>(HeaderMetrics::expandedHeight()));
  add(bodySlot_);
  buildHeader();
  // Neither optional is set yet, so this builds the spinner.
  showBody();
  show_all();
  // Started last: loadTags() ends in showBody(), which needs the slot in place however soon the
  // loader answers.
  tasks_.start(loadTags(), "Tag list not loaded");
}

TagBrowseViewContent::~TagBrowseViewContent() {
  // Both steps run while the members still exist; a load that resumed later would write to
  // tagCounts_ and rebuild the body of a destroyed view.
  life_.revoke();
  tasks_.stopAll();
}

Task<void> TagBrowseViewContent::loadTags() {
  try {
    auto counts = co_await loader_();
    tagCounts_ = std::move(counts);
    // showBody() tests the error before the counts, so an error left set would hide the fresh
    // list.
    loadError_.reset();
  } catch (const Cancelled&) {
    // A cancelled load is no failure: rethrowing skips the log entry, the error text and the
    // showBody() below, so no widget is touched.
    throw;
  } catch (const std::exception& e) {
    log::failure("Tag list: load failed", std::current_exception());
    // The text is kept for loadError(); the error block is built without it.
    loadError_ = e.what();
  } catch (...) {
    log::failure("Tag list: load failed", std::current_exception());
    loadError_ = "unknown failure";
  }
  showBody();
}

void TagBrowseViewContent::retry() {
  // Both have to go: a remaining error would bring the error block straight back, and remaining
  // counts would show the old list in place of the spinner.
  tagCounts_.reset();
  loadError_.reset();
  showBody();
  tasks_.start(loadTags(), "Tag list not loaded");
}

void TagBrowseViewContent::showBody() {
  // On the first call there is no widget yet. Later the old body leaves the slot before it is
  // deleted, so the slot holds one body at a time.
  if (bodyWidget_ && bodyWidget_->get_parent()) bodySlot_.remove(*bodyWidget_);
  bodyWidget_.reset();
  // The order of the tests matters. After a failed load the counts are unset too, so testing them
  // first would leave the spinner turning for good, and empty() may be asked only once the
  // optional is known to be set.
  if (loadError_) {
    body_ = Body::error;
    bodyWidget_ = std::make_unique<UtilityLoadFailedBlock>(
        scope_, "tag-browse-load-failed", false, [this] { retry(); }, 0);
  } else if (!tagCounts_) {
    body_ = Body::spinner;
    auto* spinner = Gtk::make_managed<Gtk::Spinner>();
    spinner->set_name("tag-browse-spinner");
    spinner->set_size_request(kSpinnerSize, kSpinnerSize);
    spinner->set_halign(Gtk::ALIGN_CENTER);
    spinner->set_valign(Gtk::ALIGN_CENTER);
    spinner->start();
    auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    box->pack_start(*spinner, true, true);
    // bodyWidget_ owns the box and the box owns the managed spinner, so replacing the body frees
    // both.
    bodyWidget_ = std::move(box);
  } else if (tagCounts_->empty()) {
    body_ = Body::empty;
    bodyWidget_ = buildEmpty();
  } else {
    body_ = Body::list;
    bodyWidget_ = buildList();
  }
  bodyWidget_->set_vexpand(true);
  bodySlot_.pack_start(*bodyWidget_, true, true);
  // The constructor's show_all() reached only the widgets of that moment; a body built after a
  // load would stay hidden without this.
  bodyWidget_->show_all();
}

std::unique_ptr<Gtk::Widget> TagBrowseViewContent::buildEmpty() {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 12);
  box->set_name("tag-browse-empty");
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->set_border_width(32);
  auto* image = icon("bookmark-new-symbolic", kEmptyIcon);
  image->set_opacity(0.5);
  box->pack_start(*image, false, false);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_name("tag-browse-empty-title");
  title->get_style_context()->add_class(utility_class::title);
  bindLabel(scope_, *title, [this] { return catalogueOf(scope_).emptyTagBrowseTitle(); });
  auto* text = Gtk::make_managed<Gtk::Label>();
  text->set_name("tag-browse-empty-text");
  text->set_line_wrap(true);
  text->set_justify(Gtk::JUSTIFY_CENTER);
  text->set_max_width_chars(40);
  text->get_style_context()->add_class(utility_class::muted);
  bindLabel(scope_, *text, [this] { return catalogueOf(scope_).emptyTagBrowseDescription(); });
  box->pack_start(*title, false, false);
  box->pack_start(*text, false, false);
  return box;
}

std::unique_ptr<Gtk::Widget> TagBrowseViewContent::buildList() {
  auto scroller = std::make_unique<Gtk::ScrolledWindow>();
  scroller->set_name("tag-browse-list");
  // No sideways scrolling: rows get the width of the view, and a long tag is cut with an ellipsis
  // instead.
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, kRowSpacing);
  // Rounds to the nearest pixel: a padding of 23.6 gives 24, where a bare cast would give 23.
  const int padding = static_cast<int>(std::lround(config_.horizontalPadding));
  rows->set_margin_start(padding);
  rows->set_margin_end(padding);
  rows->set_margin_top(8);
  rows->set_margin_bottom(8);
  auto alive = life_.token();
  // showBody() calls this method only with counts that are set and not empty, so the optional may
  // be dereferenced unchecked.
  for (const auto& entry : utility::tagCountsInOrder(*tagCounts_)) {
    auto* row = Gtk::make_managed<Gtk::Button>();
    row->set_name("tag-row:" + entry.tag);
    row->get_style_context()->add_class(utility_class::row);
    row->set_relief(Gtk::RELIEF_NONE);
    // A click leaves the keyboard focus where it was; the row can still be reached with the keys.
    row->set_focus_on_click(false);
    // The tag and its count, so that a tag of blanks still has a name.
    bindAccessibleName(scope_, *row, [name = entry.tag + " (" + std::to_string(entry.count) + ")"] { return name; });
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 0);
    auto* square = Gtk::make_managed<Gtk::Box>();
    square->get_style_context()->add_class(utility_class::tagIcon);
    square->set_size_request(kTagSquare, kTagSquare);
    auto* tagIcon = icon("bookmark-new-symbolic", kTagIcon);
    tagIcon->set_halign(Gtk::ALIGN_CENTER);
    tagIcon->set_valign(Gtk::ALIGN_CENTER);
    square->pack_start(*tagIcon, true, true);
    // Tags are the user's text: plain, never markup.
    auto* name = plainLabel(entry.tag);
    name->set_name("tag-row-name");
    name->get_style_context()->add_class(utility_class::rowTitle);
    name->set_xalign(0);
    name->set_ellipsize(Pango::ELLIPSIZE_END);
    name->set_single_line_mode(true);
    name->set_margin_start(14);
    auto* count = plainLabel(std::to_string(entry.count));
    count->set_name("tag-row-count");
    count->set_margin_start(8);
    auto* chevron = icon("go-next-symbolic", kTagIcon);
    chevron->set_margin_start(4);
    line->pack_start(*square, false, false);
    // The name takes all the spare width, which pushes the count and the chevron to the end of the
    // row.
    line->pack_start(*name, true, true);
    line->pack_start(*count, false, false);
    line->pack_start(*chevron, false, false);
    row->add(*line);
    // The tag is copied into the handler because the entry is gone once the loop has ended, while
    // the button lives on.
    row->signal_clicked().connect([this, alive, tag = entry.tag] {
      if (alive && config_.onSelectTag) config_.onSelectTag(tag);
    });
    rows->pack_start(*row, false, false);
  }
  scroller->add(*rows);
  return scroller;
}

void TagBrowseViewContent::buildHeader() {
  auto alive = life_.token();
  row_.set_name("tag-browse-header-row");
  // sidebarOpen is read once, while the header is built; the icon does not change afterwards.
  row_.pack_start(
      *makeUtilityIconButton(
          scope_, "tag-browse-sidebar-toggle", config_.sidebarOpen ? "sidebar-show-symbolic" : "open-menu-symbolic",
          [this] { return catalogueOf(scope_).accountMenuTitle(); }, false,
          [this, alive] {
            if (alive && config_.onToggleSidebar) config_.onToggleSidebar();
          }),
      false, false);
  auto* title = Gtk::make_managed<Gtk::Label>();
  title->set_name("tag-browse-title");
  title->get_style_context()->add_class(utility_class::title);
  title->set_xalign(0);
  title->set_ellipsize(Pango::ELLIPSIZE_END);
  title->set_single_line_mode(true);
  title->set_margin_start(static_cast<int>(HeaderMetrics::leadingGap()));
  bindLabel(scope_, *title, [this] { return catalogueOf(scope_).sidebarTagViewAction(); });
  row_.pack_start(*title, true, true);
  row_.pack_start(*makeUtilityIconButton(
                      scope_, "tag-browse-back", "go-previous-symbolic",
                      [this] { return catalogueOf(scope_).backButtonLabel(); }, true,
                      [this, alive] {
                        if (alive && config_.onClose) config_.onClose();
                      }),
                  false, false);
  // The shell works on row_ by reference. row_ is declared before shell_ and so is destroyed after
  // it; keep that order.
  shell_ = std::make_unique<UtilityHeaderShell>(
      row_, UtilityHeaderShellOptions{.horizontalPadding = config_.horizontalPadding, .collapsible = false});
  add_overlay(*shell_);
}

}  // namespace lumarex::ui
