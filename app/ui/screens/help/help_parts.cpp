/*
 * Supplies the building blocks of the help screens: search field, section index, section detail,
 * folding section cards, the empty result and the small header widgets. Section content is copied
 * into plain labels when a widget is built, so other content needs a new widget, whereas the fixed
 * wording is bound to the locale scope. The bound callbacks hold that scope by reference, so it
 * must outlive the widgets. User actions leave through the callbacks passed in or through the
 * navigator key, and a card's open state goes to the shared `HelpCardMemory`.
 */
#include "ui/screens/help/help_parts.hpp"

#include <gtkmm/separator.h>
#include <pango/pango.h>

#include "core/async.hpp"
#include "screen_logic/routes/app_routes.hpp"
#include "themes/theme_css.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/widgets/catalogue.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::ui {

namespace {

// Only the theme's named colours, so a theme switch restyles in place.
constexpr const char* kSheet = R"css(
button.lumarex-help-index-row {
  padding: 8px 12px; border-radius: 6px; border: none; min-height: 0;
  background-image: none; background-color: transparent; box-shadow: none;
}
button.lumarex-help-index-row label { font-weight: 500; color: @lumarex_on_surface; }
button.lumarex-help-index-row image { color: @lumarex_muted; }
button.lumarex-help-index-row:hover { background-color: alpha(@lumarex_on_surface, 0.06); }
button.lumarex-help-index-row-selected,
button.lumarex-help-index-row-selected:hover { background-color: alpha(@lumarex_primary, 0.12); }
button.lumarex-help-index-row-selected label { font-weight: 700; }
button.lumarex-help-index-row-selected image { color: @lumarex_primary; }
.lumarex-help-intro { background-color: alpha(@lumarex_primary, 0.08); border-radius: 12px; padding: 14px; }
.lumarex-help-accent { color: @lumarex_primary; }
.lumarex-help-bold { font-weight: 700; }
.lumarex-help-card { background-color: @lumarex_surface; border: 1px solid @lumarex_divider; border-radius: 10px;
  padding: 10px 12px; }
separator.lumarex-help-divider { min-width: 1px; min-height: 1px; background-color: @lumarex_divider; }
entry.lumarex-help-search { min-height: 36px; }
)css";

// These names must match the selectors in the sheet above; a difference gives no error, only an
// unstyled widget.
constexpr const char* kIndexRow = "lumarex-help-index-row";
constexpr const char* kIndexRowSelected = "lumarex-help-index-row-selected";
constexpr const char* kIntro = "lumarex-help-intro";
constexpr const char* kAccent = "lumarex-help-accent";
constexpr const char* kBold = "lumarex-help-bold";
constexpr const char* kCard = "lumarex-help-card";
constexpr const char* kDivider = "lumarex-help-divider";
constexpr const char* kSearch = "lumarex-help-search";

// Long text wraps between words, and inside a word only when the word alone is too wide, so one
// long word cannot force the column wider.
void wrapping(Gtk::Label& label, const char* role) {
  label.set_xalign(0.0f);
  label.set_line_wrap(true);
  label.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  // Small natural widths let the column, not the text, decide the width.
  label.set_width_chars(12);
  label.set_max_width_chars(100);
  label.get_style_context()->add_class(textRoleClass(role));
}

Gtk::Label* newLabel(const std::string& text, const char* role) {
  auto* label = Gtk::make_managed<Gtk::Label>();
  label->set_text(text);
  wrapping(*label, role);
  return label;
}

// The pixel size overrides the button icon size named in the call. Each icon starts with the
// accent class; the index takes it off again for rows that are not highlighted.
Gtk::Image* sectionIcon(HelpIcon icon, int size) {
  auto* image = Gtk::make_managed<Gtk::Image>();
  image->set_from_icon_name(std::string(helpIconName(icon)), Gtk::ICON_SIZE_BUTTON);
  image->set_pixel_size(size);
  image->get_style_context()->add_class(kAccent);
  image->set_valign(Gtk::ALIGN_CENTER);
  return image;
}

// A body at one and a half lines' height.
void airyLines(Gtk::Label& label) {
  PangoAttrList* attributes = pango_attr_list_new();
  // The list takes ownership of the inserted attribute, so it is not freed here.
  pango_attr_list_insert(attributes, pango_attr_line_height_new(1.5));
  gtk_label_set_attributes(label.gobj(), attributes);
  // The label holds its own reference to the list; this gives up the local one, which would leak
  // otherwise.
  pango_attr_list_unref(attributes);
}

}  // namespace

// The flag is set only when the sheet was really added, so a failed try is repeated by the next
// help widget.
void ensureHelpStyles() {
  static bool installed = false;
  if (!installed) installed = addScreenStyleSheet(kSheet);
}

// Typing and clearing share one path: both change the entry's text, and the change handler alone
// updates the clear button and calls `onChanged_`.
HelpSearchField::HelpSearchField(LocaleScope& scope, std::function<void(const std::string&)> onChanged)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 4), onChanged_(std::move(onChanged)) {
  ensureHelpStyles();
  set_name("HelpSearchField");
  entry_.set_name("help-search-entry");
  entry_.get_style_context()->add_class(kSearch);
  entry_.set_icon_from_icon_name("system-search-symbolic", Gtk::ENTRY_ICON_PRIMARY);
  entry_.set_input_purpose(Gtk::INPUT_PURPOSE_FREE_FORM);
  entry_.set_activates_default(false);
  entry_.set_width_chars(8);
  // The hint is bound as the placeholder and, below, as the accessible name too, since a
  // placeholder is no longer seen once text is typed.
  bindText(
      scope, entry_, [this](const std::string& hint) { entry_.set_placeholder_text(hint); },
      [&scope] { return catalogueOf(scope).helpSearchHint(); });
  bindAccessibleName(scope, entry_, [&scope] { return catalogueOf(scope).helpSearchHint(); });
  clear_.set_name("help-search-clear");
  clear_.set_relief(Gtk::RELIEF_NONE);
  // A click on the button does not take the focus from the entry.
  clear_.set_focus_on_click(false);
  clear_.set_valign(Gtk::ALIGN_CENTER);
  clearIcon_.set_from_icon_name("window-close-symbolic", Gtk::ICON_SIZE_BUTTON);
  clear_.add(clearIcon_);
  bindTooltip(scope, clear_, [&scope] { return catalogueOf(scope).searchClearFiltersAction(); });
  bindAccessibleName(scope, clear_, [&scope] { return catalogueOf(scope).searchClearFiltersAction(); });
  clear_.signal_clicked().connect([this] {
    // Emptying the field reports the empty text through the change below.
    entry_.set_text("");
    // Puts the cursor back in the field, also when the button was pressed from the keyboard and
    // had the focus itself.
    entry_.grab_focus();
  });
  entry_.signal_changed().connect([this] {
    const std::string text = entry_.get_text();
    // There is something to clear only while the field holds text.
    clear_.set_visible(!text.empty());
    if (onChanged_) onChanged_(text);
  });
  pack_start(entry_, true, true);
  pack_start(clear_, false, false);
  show_all();
  // Must follow `show_all`, which would otherwise skip the button and leave its icon hidden when
  // the button appears later. From here on, a parent's `show_all` cannot reveal the button over an
  // empty field.
  clear_.set_no_show_all(true);
  clear_.hide();
}

// Title and body are set as plain text, not markup, so characters such as & and < in an entry
// appear as written.
HelpEntryTile::HelpEntryTile(const HelpEntry& entry) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
  ensureHelpStyles();
  get_style_context()->add_class("lumarex-help-entry");
  title_.set_text(entry.title);
  wrapping(title_, "titleSmall");
  title_.get_style_context()->add_class(kBold);
  title_.set_name("help-entry-title");
  body_.set_text(entry.body);
  wrapping(body_, "bodyMedium");
  body_.get_style_context()->add_class(css_class::muted);
  body_.set_name("help-entry-body");
  airyLines(body_);
  pack_start(title_, false, false);
  pack_start(body_, false, false);
  show_all();
}

// Both labels start empty and get their text from the bindings, in the scope's language.
HelpNoResults::HelpNoResults(LocaleScope& scope) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 6) {
  ensureHelpStyles();
  set_name("HelpNoResults");
  set_margin_top(24);
  set_margin_bottom(24);
  wrapping(title_, "titleMedium");
  title_.get_style_context()->add_class(kBold);
  bindLabel(scope, title_, [&scope] { return catalogueOf(scope).helpSearchEmptyTitle(); });
  wrapping(description_, "bodyMedium");
  description_.get_style_context()->add_class(css_class::muted);
  bindLabel(scope, description_, [&scope] { return catalogueOf(scope).helpSearchEmptyDescription(); });
  pack_start(title_, false, false);
  pack_start(description_, false, false);
  show_all();
}

// The highlight is fixed while the rows are built, and clicking a row only reports its section;
// showing another highlight takes a new index. An id that matches no section leaves all rows
// plain.
HelpSectionIndex::HelpSectionIndex(const std::vector<HelpSection>& sections, const std::string& highlightedId,
                                   std::function<void(const HelpSection&)> onSelect)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 2), highlighted_(highlightedId) {
  ensureHelpStyles();
  set_name("HelpSectionIndex");
  for (const HelpSection& section : sections) {
    auto* row = Gtk::make_managed<Gtk::Button>();
    row->set_name("help-index-" + section.id);
    row->set_relief(Gtk::RELIEF_NONE);
    row->get_style_context()->add_class(kIndexRow);
    if (section.id == highlightedId) row->get_style_context()->add_class(kIndexRowSelected);
    auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
    auto* icon = sectionIcon(section.icon, 20);
    if (section.id != highlightedId) icon->get_style_context()->remove_class(kAccent);
    auto* title = Gtk::make_managed<Gtk::Label>();
    title->set_text(section.title);
    title->set_xalign(0.0f);
    // A long title is cut with an ellipsis, so each row stays one line high.
    title->set_ellipsize(Pango::ELLIPSIZE_END);
    title->set_single_line_mode(true);
    title->get_style_context()->add_class(textRoleClass("bodyMedium"));
    content->pack_start(*icon, false, false);
    content->pack_start(*title, true, true);
    row->add(*content);
    // The section is copied into the handler, so a click still works after the caller's list has
    // gone.
    row->signal_clicked().connect([onSelect, section] {
      if (onSelect) onSelect(section);
    });
    // A plain pointer for `row()`; the box owns the button through the packing below.
    rows_.push_back(row);
    pack_start(*row, false, false);
  }
  show_all();
}

// Finds a row by its widget name, so the prefix must stay the same as the one set in the
// constructor. Gives null when no section has the id.
Gtk::Button* HelpSectionIndex::row(const std::string& id) const {
  for (Gtk::Button* row : rows_) {
    if (row->get_name() == "help-index-" + id) return row;
  }
  return nullptr;
}

// Header, summary and entries are laid out from top to bottom; `id_` remembers which section is on
// show.
HelpSectionDetail::HelpSectionDetail(const HelpSection& section)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0), id_(section.id) {
  ensureHelpStyles();
  set_name("HelpSectionDetail");
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  header->pack_start(*sectionIcon(section.icon, 28), false, false);
  auto* title = newLabel(section.title, "headlineSmall");
  title->set_name("help-detail-title");
  title->get_style_context()->add_class(kBold);
  header->pack_start(*title, true, true);
  pack_start(*header, false, false);
  auto* summary = newLabel(section.summary, "bodyLarge");
  summary->set_name("help-detail-summary");
  summary->get_style_context()->add_class(css_class::muted);
  summary->set_margin_top(8);
  summary->set_margin_bottom(12);
  pack_start(*summary, false, false);
  bool first = true;
  for (const HelpEntry& entry : section.entries) {
    // A divider goes before each entry but the first, so three entries get two dividers and a
    // single entry gets none.
    if (!first) {
      auto* divider = Gtk::make_managed<Gtk::Separator>(Gtk::ORIENTATION_HORIZONTAL);
      divider->get_style_context()->add_class(kDivider);
      pack_start(*divider, false, false);
    }
    first = false;
    auto* tile = Gtk::make_managed<HelpEntryTile>(entry);
    tile->set_margin_top(14);
    tile->set_margin_bottom(14);
    pack_start(*tile, false, false);
  }
  show_all();
}

// The key is made from the section id and whether a search is on, and the open state is read and
// stored under it. The memory is held by reference and must outlive the card, since later folding
// writes to it.
HelpSectionCard::HelpSectionCard(const HelpSection& section, bool searching, HelpCardMemory& memory)
    : key_(HelpCardMemory::key(section.id, searching)), memory_(memory) {
  ensureHelpStyles();
  set_name("help-card-" + section.id);
  get_style_context()->add_class(kCard);
  auto* header = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 12);
  header->pack_start(*sectionIcon(section.icon, 24), false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 2);
  auto* title = newLabel(section.title, "titleMedium");
  title->get_style_context()->add_class(kBold);
  texts->pack_start(*title, false, false);
  auto* summary = newLabel(section.summary, "bodyMedium");
  summary->get_style_context()->add_class(css_class::muted);
  texts->pack_start(*summary, false, false);
  header->pack_start(*texts, true, true);
  set_label_widget(*header);
  // Lets the header take the full width beside the arrow, so its wrapping texts get the room.
  set_label_fill(true);
  auto* entries = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 14);
  entries->set_margin_top(12);
  // 36 is the 24 px icon plus the 12 px gap of the header, which lines the entries up with the
  // section's title.
  entries->set_margin_start(36);
  for (const HelpEntry& entry : section.entries)
    entries->pack_start(*Gtk::make_managed<HelpEntryTile>(entry), false, false);
  add(*entries);
  show_all();
  // The entries are shown only while open, so a closed card lays out
  // nothing it does not draw.
  entries->set_no_show_all(true);
  const bool open = memory_.expanded(key_, searching);
  entries->set_visible(open);
  set_expanded(open);
  // Connected after the first `set_expanded`, so restoring a card is not stored as if the user had
  // folded it. From then on each change switches the entries and is remembered together.
  property_expanded().signal_changed().connect([this, entries] {
    entries->set_visible(get_expanded());
    memory_.remember(key_, get_expanded());
  });
}

// Gives a managed box already shown; the caller has to pack it into a container, which then owns
// it.
Gtk::Widget* makeHelpIntroBox(LocaleScope& scope) {
  ensureHelpStyles();
  auto* box = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 14);
  box->set_name("help-intro");
  box->get_style_context()->add_class(kIntro);
  auto* icon = Gtk::make_managed<Gtk::Image>();
  icon->set_from_icon_name("audio-headset-symbolic", Gtk::ICON_SIZE_BUTTON);
  icon->set_pixel_size(24);
  // Keeps the icon level with the title when the subtitle wraps to several lines.
  icon->set_valign(Gtk::ALIGN_START);
  icon->get_style_context()->add_class(kAccent);
  box->pack_start(*icon, false, false);
  auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  auto* title = newLabel({}, "titleSmall");
  title->get_style_context()->add_class(kBold);
  bindLabel(scope, *title, [&scope] { return catalogueOf(scope).helpIntroTitle(); });
  auto* subtitle = newLabel({}, "bodyMedium");
  subtitle->get_style_context()->add_class(css_class::muted);
  bindLabel(scope, *subtitle, [&scope] { return catalogueOf(scope).helpIntroSubtitle(); });
  texts->pack_start(*title, false, false);
  texts->pack_start(*subtitle, false, false);
  box->pack_start(*texts, true, true);
  box->show_all();
  return box;
}

// The key is copied into the handler and asked for the navigator at the click, so the button can
// be made before a navigator exists; a click without one does nothing.
BaseButton* makeHelpBackButton(LocaleScope& scope, NavigatorKey key) {
  auto* back = Gtk::make_managed<BaseButton>(
      scope, [&scope] { return catalogueOf(scope).backButtonLabel(); }, BaseButtonTone::ghost,
      [key] {
        if (Navigator* navigator = key.navigator()) navigator->maybePop();
      },
      "go-previous-symbolic");
  back->set_name("help-back");
  back->set_halign(Gtk::ALIGN_START);
  return back;
}

BaseButton* makeHelpOptionsButton(LocaleScope& scope, NavigatorKey key) {
  auto* options = Gtk::make_managed<BaseButton>(
      scope, [&scope] { return catalogueOf(scope).accountOptionsAction(); }, BaseButtonTone::primary,
      [key] {
        if (Navigator* navigator = key.navigator()) {
          // The push is a task of its own and the click does not wait for it; the text goes with
          // the task for the case that it fails.
          spawn(navigator->pushNamed(RouteNames::settings), "The settings could not be opened");
        }
      },
      "preferences-system-symbolic");
  options->set_name("help-options");
  options->set_halign(Gtk::ALIGN_START);
  return options;
}

// Created empty; the binding below supplies the wording.
Gtk::Label* makeHelpTitle(LocaleScope& scope) {
  auto* title = newLabel({}, "headlineMedium");
  title->set_name("helpTitle");
  title->get_style_context()->add_class(kBold);
  bindLabel(scope, *title, [&scope] { return catalogueOf(scope).helpTitle(); });
  return title;
}

Gtk::Label* makeHelpSubtitle(LocaleScope& scope) {
  auto* subtitle = newLabel({}, "bodyMedium");
  subtitle->set_name("helpSubtitle");
  subtitle->get_style_context()->add_class(css_class::muted);
  bindLabel(scope, *subtitle, [&scope] { return catalogueOf(scope).helpSubtitleLong(); });
  return subtitle;
}

}  // namespace lumarex::ui
