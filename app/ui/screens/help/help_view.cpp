/*
 * Shows the help in one of two layouts, chosen by the window's width, and swaps them when the
 * width crosses the limit. Each layout packs its fixed parts once and leaves slots for what
 * depends on the sections. A changed query or language, or a click in the index, only schedules a
 * rebuild, which reads the sections from the catalogue, filters them by the query and refills the
 * slots. The layouts own the slot contents through smart pointers, so the old widget is taken out
 * of its slot before it is replaced.
 */
#include "ui/screens/help/help_view.hpp"

#include <gtkmm/label.h>

#include "themes/theme_css.hpp"
#include "ui/screens/help/help_parts.hpp"
#include "ui/screens/settings/settings_category_view.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/max_width_box.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/chrome/window_drag_area.hpp"

namespace lumarex::ui {

namespace {

// The label is managed, so the box it is packed into owns it and the caller must pack it. Its text
// is bound to the catalogue and needs no part in the rebuilds.
Gtk::Label* sectionsHeading(LocaleScope& scope) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_name("helpSectionsTitle");
  label->set_xalign(0.0f);
  label->set_margin_top(8);
  label->get_style_context()->add_class(textRoleClass("labelLarge"));
  label->get_style_context()->add_class(css_class::muted);
  bindLabel(scope, *label, [&scope] { return catalogueOf(scope).helpSectionsTitle(); });
  return label;
}

}  // namespace

// What is packed here stays for the layout's life; later rebuilds refill only `indexSlot_` and
// `detailOuter_`. The search field therefore keeps its text and focus while the results change.
HelpViewLandscape::HelpViewLandscape(LocaleScope& scope, NavigatorKey key)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), scope_(scope), key_(key) {
  ensureHelpStyles();
  set_name("HelpViewLandscape");
  column_.set_name("help-column");
  column_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  columnBox_.set_margin_start(16);
  columnBox_.set_margin_end(16);
  columnBox_.set_margin_top(8);
  columnBox_.set_margin_bottom(24);
  columnBox_.pack_start(*makeHelpBackButton(scope_, key_), false, false);
  columnBox_.pack_start(*makeHelpTitle(scope_), false, false);
  columnBox_.pack_start(*makeHelpSubtitle(scope_), false, false);
  columnBox_.pack_start(*makeHelpIntroBox(scope_), false, false);
  search_ = Gtk::make_managed<HelpSearchField>(scope_, [this](const std::string& text) { setQuery(text); });
  columnBox_.pack_start(*search_, false, false);
  columnBox_.pack_start(*sectionsHeading(scope_), false, false);
  columnBox_.pack_start(indexSlot_, false, false);
  columnBox_.pack_start(*makeHelpOptionsButton(scope_, key_), false, false);
  column_.add(columnBox_);
  // Neither expand nor fill is set, so the column keeps its fixed width and the detail pane,
  // packed last, takes all the rest.
  pack_start(column_, false, false);
  divider_.get_style_context()->add_class("lumarex-help-divider");
  pack_start(divider_, false, false);
  detailScroll_.set_name("help-detail-scroll");
  detailScroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  detailOuter_.set_margin_start(28);
  detailOuter_.set_margin_end(28);
  detailOuter_.set_margin_top(24);
  detailOuter_.set_margin_bottom(28);
  detailScroll_.add(detailOuter_);
  pack_start(detailScroll_, true, true);
  // The sections are built from the catalogue, so a language change builds
  // them again.
  localeWatch_ = scope_.signal_changed().connect([this] { rebuild_.schedule(); });
  // The first build runs directly and not through `rebuild_`, so both slots are filled before the
  // layout is shown.
  rebuild();
  show_all();
}

// The watch's closure holds `this` and must not fire any more. The index and the detail box are
// then taken out of their slots while both sides still exist.
HelpViewLandscape::~HelpViewLandscape() {
  localeWatch_.disconnect();
  if (index_) indexSlot_.remove(*index_);
  if (detailSlot_) detailOuter_.remove(*detailSlot_);
}

std::optional<std::string> HelpViewLandscape::shownId() const {
  return shown_;
}

// The clicked row belongs to the index that a rebuild destroys, so the rebuild waits until the
// click's handler is done.
void HelpViewLandscape::select(const HelpSection& section) {
  selected_ = section.id;
  // Needed for a click on the section already shown: its id stays the same, so `rebuild` sees no
  // change and leaves the scroll position alone.
  detailScroll_.get_vadjustment()->set_value(0);
  rebuild_.schedule();
}

// `selected_` is left alone, so a search never loses the user's choice; only `shown_` follows the
// results.
void HelpViewLandscape::setQuery(const std::string& query) {
  if (query == query_) return;
  query_ = query;
  rebuild_.schedule();
}

void HelpViewLandscape::rebuild() {
  const std::vector<HelpSection> sections = filterHelpSections(buildHelpSections(catalogueOf(scope_)), query_);
  // The result is used only inside this call, while `sections` is alive. It is null when there is
  // nothing to show.
  const HelpSection* shown = shownHelpSection(sections, selected_);
  // Kept for the comparison at the end: a language change that shows the same section again must
  // not reset the scroll position, while another section, or a switch to or from no results, does.
  const std::optional<std::string> before = shown_;
  shown_ = shown ? std::optional(shown->id) : std::nullopt;

  if (index_) indexSlot_.remove(*index_);
  index_ = std::make_unique<HelpSectionIndex>(sections, shown_.value_or(""),
                                              [this](const HelpSection& section) { select(section); });
  indexSlot_.pack_start(*index_, false, false);

  if (detailSlot_) detailOuter_.remove(*detailSlot_);
  detailSlot_ = std::make_unique<MaxWidthBox>(kDetailMaxWidth);
  // The box is packed to fill the pane, but these alignments keep it at the top left instead of
  // stretching it across a wide window.
  detailSlot_->set_halign(Gtk::ALIGN_START);
  detailSlot_->set_valign(Gtk::ALIGN_START);
  if (shown) {
    detailSlot_->pack_start(*Gtk::make_managed<HelpSectionDetail>(*shown), false, false);
  } else {
    detailSlot_->pack_start(*Gtk::make_managed<HelpNoResults>(scope_), false, false);
  }
  detailOuter_.pack_start(*detailSlot_, true, true);
  detailSlot_->show_all();
  // Another section starts at its top.
  if (before != shown_) detailScroll_.get_vadjustment()->set_value(0);
}

// `cards` is kept by reference and must outlive this layout. The back button is packed outside the
// scroller, so it stays in view while the column scrolls.
HelpViewPortrait::HelpViewPortrait(LocaleScope& scope, NavigatorKey key, HelpCardMemory& cards)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), scope_(scope), key_(key), cardMemory_(cards) {
  ensureHelpStyles();
  set_name("HelpViewPortrait");
  auto* back = makeHelpBackButton(scope_, key_);
  back->set_margin_start(12);
  back->set_margin_top(8);
  pack_start(*back, false, false);
  scroll_.set_name("help-portrait-scroll");
  scroll_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  column_.set_margin_start(20);
  column_.set_margin_end(20);
  column_.set_margin_top(8);
  column_.set_margin_bottom(24);
  column_.pack_start(*makeHelpTitle(scope_), false, false);
  column_.pack_start(*makeHelpSubtitle(scope_), false, false);
  column_.pack_start(*makeHelpIntroBox(scope_), false, false);
  search_ = Gtk::make_managed<HelpSearchField>(scope_, [this](const std::string& text) { setQuery(text); });
  column_.pack_start(*search_, false, false);
  column_.pack_start(cardsSlot_, false, false);
  column_.pack_start(*makeHelpOptionsButton(scope_, key_), false, false);
  scroll_.add(column_);
  pack_start(scroll_, true, true);
  localeWatch_ = scope_.signal_changed().connect([this] { rebuild_.schedule(); });
  rebuild();
  show_all();
}

HelpViewPortrait::~HelpViewPortrait() {
  localeWatch_.disconnect();
  if (cards_) cardsSlot_.remove(*cards_);
}

void HelpViewPortrait::setQuery(const std::string& query) {
  if (query == query_) return;
  query_ = query;
  rebuild_.schedule();
}

// All cards are made anew, also after a language change. They share `cardMemory_`, which is how
// the user's opened cards carry over from one build to the next.
void HelpViewPortrait::rebuild() {
  const std::vector<HelpSection> sections = filterHelpSections(buildHelpSections(catalogueOf(scope_)), query_);
  const bool searching = helpSearchActive(query_);
  if (cards_) cardsSlot_.remove(*cards_);
  cards_ = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 10);
  cards_->set_name("help-cards");
  for (const HelpSection& section : sections) {
    // The cards are managed by the `cards_` box, so replacing that box also frees them.
    cards_->pack_start(*Gtk::make_managed<HelpSectionCard>(section, searching, cardMemory_), false, false);
  }
  if (sections.empty()) cards_->pack_start(*Gtk::make_managed<HelpNoResults>(scope_), false, false);
  cardsSlot_.pack_start(*cards_, false, false);
  cards_->show_all();
}

// The window chrome gets `slot_` while it is still empty; `place` then fills it, and later swaps
// change only what is in the slot.
HelpView::HelpView(NavigatorKey key, LocaleScope& scope)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), key_(key), scope_(scope) {
  set_name("HelpView");
  get_style_context()->add_class(css_class::page);
  screen_ = std::make_unique<WindowChromeScreen>(true, slot_);
  pack_start(*screen_, true, true);
  place();
  show_all();
}

HelpView::~HelpView() {
  if (landscape_) slot_.remove(*landscape_);
  if (portrait_) slot_.remove(*portrait_);
}

// The navigator is looked up when the route is built, not when the builder is made. If it is gone
// by then, the route gets an empty box, never null.
RouteBuilder HelpView::routeBuilder(NavigatorKey key) {
  return [key](Route&) -> std::unique_ptr<Gtk::Widget> {
    Navigator* navigator = key.navigator();
    if (navigator == nullptr) return std::make_unique<Gtk::Box>();
    return std::make_unique<HelpView>(key, navigator->root().localeScope());
  };
}

void HelpView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const auto width = settingsWindowWidth(*this);
  if (!width) return;
  // Layouts are swapped at the next idle step, never inside this allocation.
  if ((*width >= kLandscapeFrom) != (landscape_ != nullptr)) rebuild_.schedule();
}

// Safe to call again at any time, as the width is read afresh. If the window goes from 950 to 880
// and back to 920 before the idle step, the wide layout simply stays.
void HelpView::place() {
  // Without any window yet the wide layout is the likelier one.
  const int width = settingsWindowWidth(*this, key_).value_or(kLandscapeFrom);
  const bool wide = width >= kLandscapeFrom;
  if (wide && landscape_) return;
  if (!wide && portrait_) return;
  if (landscape_) slot_.remove(*landscape_);
  if (portrait_) slot_.remove(*portrait_);
  landscape_.reset();
  portrait_.reset();
  if (wide) {
    // The layout's constructor already shows everything in it, so no further show call is needed
    // after a swap.
    landscape_ = std::make_unique<HelpViewLandscape>(scope_, key_);
    slot_.pack_start(*landscape_, true, true);
  } else {
    portrait_ = std::make_unique<HelpViewPortrait>(scope_, key_, cards_);
    slot_.pack_start(*portrait_, true, true);
  }
}

}  // namespace lumarex::ui
