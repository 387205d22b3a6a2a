/*
 * Builds and paints the strip that offers place chips and shows removable filter chips. New
 * content comes in through update(), which derives the filter chips from the query, compares them
 * and the suggestions with what is already displayed, and rebuilds just the rows that differ
 * before setting what is visible. Clicks leave through the callbacks in actions_; the band never
 * edits the query itself. Filter buttons refer to chips_ by position, so that list and the chip
 * widgets have to stay in the same order.
 */
#include "ui/screens/search/query_band.hpp"

#include <gtkmm/button.h>
#include <gtkmm/flowboxchild.h>
#include <gtkmm/image.h>

#include <utility>

#include "themes/theme_css.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

constexpr int kCloseIconSize = 16;
constexpr int kChipMaxChars = 40;
// Share of the surface colour painted behind the chips: 10% of what lies underneath shows through
// in a light theme, 14% in a dark one.
constexpr double kLightOpacity = 0.9;
constexpr double kDarkOpacity = 0.86;

// The buttons clear background-image and box-shadow because GTK themes often draw buttons with
// them, and an image would cover the background-color that the hover rules change.
constexpr const char* kSheet = R"css(
.lumarex-search-band-caption { color: @lumarex_muted; font-size: 12px; }
button.lumarex-search-place-chip {
  min-height: 24px; padding: 2px 10px; border-radius: 12px; border: 1px solid @lumarex_outline;
  background-color: transparent; background-image: none; box-shadow: none;
}
button.lumarex-search-place-chip:hover { background-color: alpha(@lumarex_on_surface, 0.08); }
button.lumarex-search-place-chip label { color: @lumarex_on_surface; }
.lumarex-search-filter-chip { border-radius: 12px; padding: 0 2px 0 10px; }
button.lumarex-search-chip-remove {
  min-width: 20px; min-height: 20px; padding: 0; margin: 0; border: none;
  background-color: transparent; background-image: none; box-shadow: none;
}
button.lumarex-search-chip-remove:hover { background-color: alpha(@lumarex_on_surface, 0.12); }
)css";

// The flag takes the result of addScreenStyleSheet, so after a false result the next band
// constructed tries again.
void ensureBandStyles() {
  static bool installed = false;
  if (installed) return;
  ensureComponentStyles();
  installed = addScreenStyleSheet(kSheet);
}

// A button a click never moves the focus to: the caret stays in the field.
void keepFocusAway(Gtk::Widget& widget) {
  // Two separate switches: this one rules out keyboard focus, while focus on click is a property
  // of buttons alone, hence the cast.
  widget.set_can_focus(false);
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget)) button->set_focus_on_click(false);
}

void setUpFlow(Gtk::FlowBox& flow, const char* name) {
  flow.set_name(name);
  flow.set_selection_mode(Gtk::SELECTION_NONE);
  flow.set_homogeneous(false);
  flow.set_row_spacing(6);
  flow.set_column_spacing(6);
  flow.set_min_children_per_line(1);
  // A FlowBox breaks a line after seven children by default; the higher limit lets the available
  // width decide instead.
  flow.set_max_children_per_line(64);
  flow.set_can_focus(false);
  flow.set_activate_on_single_click(false);
}

// The chips are managed: removing their row wrappers destroys them.
void clearFlow(Gtk::FlowBox& flow) {
  // get_children() returns its own vector, so removing children does not disturb the loop.
  for (Gtk::Widget* child : flow.get_children()) flow.remove(*child);
}

// Adds a chip to the row, left-aligned and never focused.
void addToFlow(Gtk::FlowBox& flow, Gtk::Widget& chip) {
  chip.set_halign(Gtk::ALIGN_START);
  flow.add(chip);
  chip.show_all();
  // FlowBox puts a plain widget inside a FlowBoxChild of its own, which can take the focus by
  // default. The wrapper is the chip's parent, so settings made on the chip do not reach it.
  if (auto* child = dynamic_cast<Gtk::FlowBoxChild*>(chip.get_parent())) {
    child->set_can_focus(false);
    child->set_halign(Gtk::ALIGN_START);
    child->show();
  }
}

Gtk::Label* chipLabel(const std::string& text) {
  // Place names come from files: plain text, never markup.
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  label->set_use_markup(false);
  label->set_ellipsize(Pango::ELLIPSIZE_END);
  // Together with the ellipsis this caps the chip's width: a name of 60 characters is cut at about
  // 40 and ends in an ellipsis.
  label->set_max_width_chars(kChipMaxChars);
  label->set_single_line_mode(true);
  return label;
}

void setUpCaption(Gtk::Label& caption, const char* name) {
  caption.set_name(name);
  caption.set_xalign(0);
  caption.set_ellipsize(Pango::ELLIPSIZE_END);
  caption.get_style_context()->add_class("lumarex-search-band-caption");
}

}  // namespace

QueryBand::QueryBand(LocaleScope& scope, QueryBandActions actions, double horizontalPadding)
    : scope_(scope), actions_(std::move(actions)) {
  ensureBandStyles();
  set_name("search-query-band");
  // An input window only: the strip is painted translucent in on_draw, and
  // every click on it stops here.
  set_visible_window(false);
  // Keeps the input window below the child's windows, so the chip buttons get their clicks first;
  // above them, the band would take every click itself.
  set_above_child(false);
  add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  set_valign(Gtk::ALIGN_START);
  set_hexpand(true);
  // A show_all() on a parent must not reveal an empty band. It also stops at this widget, which is
  // why the fixed children are shown one by one below.
  set_no_show_all(true);

  column_.set_margin_start(static_cast<int>(horizontalPadding));
  column_.set_margin_end(static_cast<int>(horizontalPadding));
  column_.set_margin_top(8);
  column_.set_margin_bottom(10);

  places_.set_name("searchPlaces");
  setUpCaption(placesCaption_, "search-places-caption");
  // The text function holds a reference to the scope, as scope_ does, so the LocaleScope has to
  // outlive the band.
  bindLabel(scope_, placesCaption_, [&scope] { return catalogueOf(scope).searchPlacesLabel(); });
  setUpFlow(placeChips_, "search-place-chips");
  places_.pack_start(placesCaption_, false, false);
  places_.pack_start(placeChips_, false, false);

  filters_.set_name("searchInterpreted");
  setUpCaption(filtersCaption_, "search-interpreted-caption");
  bindLabel(scope_, filtersCaption_, [&scope] { return catalogueOf(scope).searchInterpretedLabel(); });
  setUpFlow(filterChips_, "search-filter-chips");
  filters_.pack_start(filtersCaption_, false, false);
  filters_.pack_start(filterChips_, false, false);

  column_.pack_start(places_, false, false);
  column_.pack_start(filters_, false, false);
  add(column_);
  column_.show();
  placesCaption_.show();
  placeChips_.show();
  filtersCaption_.show();
  filterChips_.show();
  places_.set_no_show_all(true);
  filters_.set_no_show_all(true);
  places_.hide();
  filters_.hide();
  hide();
}

// Clears the chips in the destructor body, while the members their handlers reach through `this`
// still exist.
QueryBand::~QueryBand() {
  clearFlow(placeChips_);
  clearFlow(filterChips_);
}

std::vector<std::string> QueryBand::filterChipLabels() const {
  std::vector<std::string> labels;
  // Goes by the row's own visibility flag, so a hidden row reports no labels whatever chips_
  // holds.
  if (!filters_.get_visible()) return labels;
  for (const auto& chip : chips_) labels.push_back(chip.label);
  return labels;
}

// The comparisons need the previous inputs_, so it is replaced only after both rows are handled. A
// first call or a changed locale rebuilds both rows even when the content is equal.
void QueryBand::update(QueryBandInputs inputs) {
  const AppLocalizations& texts = catalogueOf(scope_);
  std::vector<SearchFilterChip> chips = searchFilterChips(inputs.query, texts, inputs.placeLabels, inputs.dayFormat);
  const bool relabel = !built_ || builtLocale_ != scope_.locale();
  if (relabel || inputs.suggestions != inputs_.suggestions) rebuildPlaces(inputs.suggestions);
  // Chips match when count, kind and label agree in order. Going from labels A, B to A, C passes
  // the size check and i = 0, then fails at i = 1, and the row is rebuilt.
  bool sameChips = !relabel && chips.size() == chips_.size();
  for (std::size_t i = 0; sameChips && i < chips.size(); ++i)
    sameChips = chips[i].kind == chips_[i].kind && chips[i].label == chips_[i].label;
  if (sameChips) {
    // The same chips; the removals follow the newest query.
    chips_ = std::move(chips);
  } else {
    rebuildFilters(std::move(chips));
  }
  built_ = true;
  builtLocale_ = scope_.locale();
  inputs_ = std::move(inputs);

  const bool showPlaces = !inputs_.suggestions.empty();
  // The row can't be judged by its children, since rebuildFilters adds the Clear button even for
  // an empty list.
  const bool showFilters = inputs_.query.hasFilters();
  places_.set_visible(showPlaces);
  filters_.set_visible(showFilters);
  set_visible(showPlaces || showFilters);
  queue_draw();
}

void QueryBand::rebuildPlaces(const std::vector<LibraryPlace>& suggestions) {
  clearFlow(placeChips_);
  placeLabels_.clear();
  for (const LibraryPlace& place : suggestions) {
    auto* chip = Gtk::make_managed<Gtk::Button>();
    chip->set_name("search-place-chip " + place.name);
    chip->get_style_context()->add_class("lumarex-search-place-chip");
    chip->set_relief(Gtk::RELIEF_NONE);
    keepFocusAway(*chip);
    chip->add(*chipLabel(place.name));
    // Named by its place.
    if (auto accessible = chip->get_accessible()) accessible->set_name(place.name);
    // The handler keeps its own copy of the place, because `suggestions` belongs to the caller's
    // inputs.
    chip->signal_clicked().connect([this, place] {
      if (actions_.useSuggestion) actions_.useSuggestion(place);
    });
    addToFlow(placeChips_, *chip);
    placeLabels_.push_back(place.name);
  }
}

void QueryBand::rebuildFilters(std::vector<SearchFilterChip> chips) {
  clearFlow(filterChips_);
  // Stored before any widget is made: the loop and the click handlers both index into chips_.
  chips_ = std::move(chips);
  const AppLocalizations& texts = catalogueOf(scope_);
  for (std::size_t i = 0; i < chips_.size(); ++i) {
    const SearchFilterChip& filter = chips_[i];
    auto* chip = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 2);
    chip->set_name("search-filter-chip " + filter.label);
    chip->get_style_context()->add_class(css_class::chip);
    chip->get_style_context()->add_class("lumarex-search-filter-chip");
    Gtk::Label* label = chipLabel(filter.label);
    label->set_valign(Gtk::ALIGN_CENTER);
    auto* remove = Gtk::make_managed<Gtk::Button>();
    remove->set_name("search-filter-remove " + filter.label);
    remove->get_style_context()->add_class("lumarex-search-chip-remove");
    remove->set_relief(Gtk::RELIEF_NONE);
    remove->set_valign(Gtk::ALIGN_CENTER);
    keepFocusAway(*remove);
    auto* icon = Gtk::make_managed<Gtk::Image>();
    icon->set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_MENU);
    icon->set_pixel_size(kCloseIconSize);
    remove->add(*icon);
    // The button holds only an icon, so the filter's label goes into its accessible name and
    // tooltip to tell the remove buttons apart.
    if (auto accessible = remove->get_accessible()) accessible->set_name(texts.searchRemoveFilterAction(filter.label));
    remove->set_tooltip_text(texts.searchRemoveFilterAction(filter.label));
    // By position: the chip's removal is looked up when clicked, so that it
    // follows the newest query of the same chips.
    remove->signal_clicked().connect([this, i] {
      // Skips a position past the end of a shorter list, and an unset callback, since calling an
      // empty std::function throws.
      if (i >= chips_.size() || !actions_.removeFilter) return;
      // A copy: the removal rewrites the text, which rebuilds the chips.
      const StillHasFilter still = chips_[i].still;
      actions_.removeFilter(still);
    });
    chip->pack_start(*label, false, false);
    chip->pack_start(*remove, false, false);
    addToFlow(filterChips_, *chip);
  }
  // Lets the lambda capture the LocaleScope itself rather than `this`; the reference stays valid
  // after this method returns.
  auto& scope = scope_;
  auto* clear = Gtk::make_managed<BaseButton>(
      scope_, [&scope] { return catalogueOf(scope).searchClearFiltersAction(); }, BaseButtonTone::ghost,
      [this] {
        if (actions_.clearFilters) actions_.clearFilters();
      });
  clear->set_name("search-clear-filters");
  keepFocusAway(*clear);
  addToFlow(filterChips_, *clear);
}

// Returning true ends the event here, so a press between the chips does not travel on to parent
// widgets.
bool QueryBand::on_button_press_event(GdkEventButton* /*event*/) {
  return true;
}

bool QueryBand::on_button_release_event(GdkEventButton* /*event*/) {
  return true;
}

// Paints the background first and lets the base class draw the chips over it, as the band has no
// visible window to carry a background.
bool QueryBand::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const int width = get_allocated_width();
  const int height = get_allocated_height();
  const bool dark = themeIsDark(*this);
  const Color surface =
      themeColor(*this, "lumarex_surface", Color(0xFFFFFFFF)).withOpacity(dark ? kDarkOpacity : kLightOpacity);
  const Color primary = themeColor(*this, "lumarex_primary", Color(0xFF3F51B5));
  auto paint = [&cr](const Color& color) {
    // Unpacks 0xAARRGGBB into cairo's 0 to 1 range: 0xFF3F51B5 gives red 63/255, green 81/255,
    // blue 181/255 and alpha 1.
    cr->set_source_rgba(((color.argb >> 16) & 0xFF) / 255.0, ((color.argb >> 8) & 0xFF) / 255.0,
                        (color.argb & 0xFF) / 255.0, ((color.argb >> 24) & 0xFF) / 255.0);
  };
  cr->save();
  paint(surface);
  cr->rectangle(0, 0, width, height);
  cr->fill();
  paint(primary.withOpacity(0.6));
  // A one pixel line along the lower edge, over the surface: with a height of 60 it covers the row
  // at y = 59.
  cr->rectangle(0, height - 1, width, 1);
  cr->fill();
  cr->restore();
  return Gtk::EventBox::on_draw(cr);
}

}  // namespace lumarex::ui
