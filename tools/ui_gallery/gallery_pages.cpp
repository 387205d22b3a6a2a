/*
 * Builds the sample page and the sample dialog from real widgets, whose handlers mostly do
 * nothing. buildGallery sets side by side a sidebar, a column of plain GTK widgets styled by CSS
 * classes, and a scrolling column of the app's own components. It returns the page with a pointer
 * to one dropdown inside it, so that a caller can open its menu. sampleDialog returns a route
 * whose widgets are made only when the route is built. Child widgets are created with Gtk::manage,
 * so the container they are added to owns them; the page and the dialog are held by unique_ptr.
 */
#include "ui_gallery/gallery_pages.hpp"

#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/flowbox.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/main.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/async.hpp"
#include "l10n/app_localizations.hpp"
#include "themes/app_theme_variant.hpp"
#include "themes/lumarex_theme.hpp"
#include "themes/theme_css.hpp"
#include "ui/components/app_logo.hpp"
#include "ui/components/app_popup_menu_item.hpp"
#include "ui/components/app_text_field.hpp"
#include "ui/components/app_version_label.hpp"
#include "ui/components/base_button.hpp"
#include "ui/components/base_dialog.hpp"
#include "ui/components/base_dropdown.hpp"
#include "ui/components/glass_panel.hpp"
#include "ui/components/header_metrics.hpp"
#include "ui/components/scrolled_under.hpp"
#include "ui/components/selectable_option_card.hpp"
#include "ui/components/top_bar_glass.hpp"
#include "ui/components/window_aware_app_bar.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/platform_brightness.hpp"
#include "ui/toolkit/theme_host.hpp"

namespace lumarex::gallery {
namespace {

// Adds a label to `box`, with `role` turned into a CSS class for its text style. The box owns the
// label; the returned pointer is for further settings and is valid while the label stays in the
// box.
Gtk::Label* text(Gtk::Box& box, const std::string& content, const std::string& role, bool muted = false) {
  auto* label = Gtk::manage(new Gtk::Label(content));
  label->set_xalign(0.0f);
  label->get_style_context()->add_class(textRoleClass(role));
  if (muted) label->get_style_context()->add_class(css_class::muted);
  box.pack_start(*label, false, false);
  return label;
}

// Takes any container, so it works for the wrapping rows. A null cssClass leaves the button in its
// default style, and start alignment keeps it from being stretched.
Gtk::Button* button(Gtk::Container& box, const std::string& label, const char* cssClass) {
  auto* b = Gtk::manage(new Gtk::Button(label));
  if (cssClass) b->get_style_context()->add_class(cssClass);
  b->set_halign(Gtk::ALIGN_START);
  box.add(*b);
  return b;
}

// A row that wraps when the window is narrow.
Gtk::FlowBox* wrappingRow(int perLine) {
  // perLine is an upper limit; the flow box puts fewer in a line when the width runs out.
  auto* row = Gtk::manage(new Gtk::FlowBox());
  row->set_selection_mode(Gtk::SELECTION_NONE);
  row->set_max_children_per_line(perLine);
  row->set_column_spacing(8);
  row->set_row_spacing(8);
  row->set_homogeneous(false);
  // Each piece keeps its own size inside its cell.
  row->signal_add().connect([](Gtk::Widget* piece) {
    // The handler gets the widget passed to add(), not the cell GTK wraps around it, so it
    // replaces alignments set before the add.
    piece->set_halign(Gtk::ALIGN_START);
    piece->set_valign(Gtk::ALIGN_CENTER);
  });
  return row;
}

// A text source that gives the same words in any language. The lambda keeps its own copy of the
// string.
ui::TextSource fixed(std::string text) {
  return [text] { return text; };
}

// The shared components, each in its compact desktop form.
Gtk::Widget* buildComponents(ui::AppRoot& root, const ThemeData& theme, ui::DropdownField*& shownDropdown) {
  ui::LocaleScope& scope = root.localeScope();
  auto* column = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
  column->set_name("gallery-components");
  column->set_border_width(16);

  // Header bars: at rest and with content scrolled under.
  for (bool under : {false, true}) {
    auto* title = Gtk::manage(new Gtk::Label(under ? "Top bar, scrolled under" : "Top bar"));
    title->set_xalign(0.0f);
    title->set_margin_start(12);
    title->get_style_context()->add_class(textRoleClass("titleMedium"));
    // The tint of the chrome surface scales the first two colours: at a tint of 0.5 the primary
    // colour's opacity is 0.09.
    const std::vector<Color> colors = {theme.colorScheme.primary.withOpacity(0.18 * ChromeSurface::of(theme).tint),
                                       theme.colorScheme.secondary.withOpacity(0.10 * ChromeSurface::of(theme).tint),
                                       theme.colorScheme.surface.withOpacity(0.6)};
    auto* bar = Gtk::manage(new ui::TopBarGlass(static_cast<int>(ui::HeaderMetrics::expandedHeight()), colors, *title,
                                                ChromeSurface::edge(theme, 0.14)));
    // Within the loop this name hides the locale scope declared above.
    auto* scope = Gtk::manage(new ui::ScrolledUnderScope(*bar));
    // No scrolling content sits below the bar, so the state is set by hand.
    scope->scrolledUnder().set(under);
    column->pack_start(*scope, false, false);
  }

  ui::WindowAwareAppBarOptions appBar;
  appBar.insets = ui::WindowInsets{0, 96};
  appBar.actions = {Gtk::manage(new ui::BaseButton(scope, fixed("Empty trash"), ui::BaseButtonTone::danger, [] {}))};
  column->pack_start(*Gtk::manage(new ui::WindowAwareAppBar(root.navigator().key(), scope, fixed("Trash"), appBar)),
                     false, false);

  auto* buttons = wrappingRow(5);
  buttons->add(*Gtk::manage(new ui::BaseButton(scope, fixed("Save"), ui::BaseButtonTone::primary, [] {})));
  buttons->add(*Gtk::manage(new ui::BaseButton(
      scope, fixed("Import"), ui::BaseButtonTone::secondary, [] {}, "document-open-symbolic")));
  buttons->add(*Gtk::manage(new ui::BaseButton(scope, fixed("Cancel"), ui::BaseButtonTone::ghost, [] {})));
  buttons->add(*Gtk::manage(new ui::BaseButton(scope, fixed("Delete"), ui::BaseButtonTone::danger, [] {})));
  // The only one in the row without a click handler, which is the state it shows.
  buttons->add(*Gtk::manage(new ui::BaseButton(scope, fixed("Busy"), ui::BaseButtonTone::primary)));
  column->pack_start(*buttons, false, false);

  auto* fields = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  fields->set_homogeneous(true);
  fields->pack_start(
      *Gtk::manage(new ui::AppTextField(Gtk::EntryBuffer::create("Summer 2024"), scope, fixed("Album name"))));
  ui::AppTextFieldOptions secret;
  secret.obscureText = true;
  fields->pack_start(
      *Gtk::manage(new ui::AppTextField(Gtk::EntryBuffer::create("hunter2"), scope, fixed("Password"), secret)));
  column->pack_start(*fields, false, false);

  auto* dropdowns = wrappingRow(3);
  // Each entry holds the value, its label and a swatch. The three dropdowns below share the list:
  // one with a choice, one with none and a hint text, one without a change handler.
  std::vector<ui::BaseDropdownItem<std::string>> colours = {{"black", "Black", ui::swatchLeading(Color(0xFF000000))},
                                                            {"grey", "Dark grey", ui::swatchLeading(Color(0xFF303030))},
                                                            {"white", "White", ui::swatchLeading(Color(0xFFFFFFFF))}};
  auto* colour = Gtk::manage(new ui::BaseDropdown<std::string>(
      colours, std::string("grey"), [](const std::string&) {}, "Viewer background"));
  colour->set_name("gallery-dropdown");
  // Passes the field out through the reference parameter; the column owns it, so the pointer must
  // not be used after the page is gone.
  shownDropdown = colour;
  colour->set_size_request(170, -1);
  dropdowns->add(*colour);
  auto* empty = Gtk::manage(new ui::BaseDropdown<std::string>(
      colours, std::nullopt, [](const std::string&) {}, "Album", "Choose an album"));
  empty->set_size_request(170, -1);
  dropdowns->add(*empty);
  auto* off = Gtk::manage(new ui::BaseDropdown<std::string>(colours, std::string("black"), nullptr));
  off->set_size_request(110, -1);
  dropdowns->add(*off);
  column->pack_start(*dropdowns, false, false);

  // One group goes to all three cards, so that choosing one clears the others; the first starts
  // chosen.
  Gtk::RadioButton::Group group;
  auto* cards = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  cards->set_homogeneous(true);
  cards->pack_start(*Gtk::manage(new ui::SelectableOptionCard(group, scope, fixed("Originals"), fixed("Full quality"),
                                                              fixed("Uses more space"), true, [] {})));
  cards->pack_start(*Gtk::manage(
      new ui::SelectableOptionCard(group, scope, fixed("Optimised"), fixed(""), fixed("Smaller files"), false, [] {})));
  cards->pack_start(*Gtk::manage(
      new ui::SelectableOptionCard(group, scope, fixed("Off"), fixed("Not available"), fixed(""), false, {})));
  column->pack_start(*cards, false, false);

  auto* lower = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  auto* glassContent = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  glassContent->pack_start(*Gtk::manage(new ui::AppLogo(scope, "assets/icon.png")), false, false);
  // The label takes a task, so the fixed text is returned by a coroutine. The lambda captures
  // nothing that could go away before it runs.
  glassContent->pack_start(
      *Gtk::manage(new ui::AppVersionLabel(scope, []() -> Task<std::string> { co_return "1.0.0"; })), false, false);
  ui::GlassPanelOptions glass;
  glass.padding = 12;
  lower->pack_start(*Gtk::manage(new ui::GlassPanel(*glassContent, glass)), false, false);
  // A plain box with the menu's CSS class shows the items as part of the page, with no popup to
  // open.
  auto* menu = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL));
  menu->get_style_context()->add_class(css_class::menu);
  const std::pair<const char*, const char*> entries[] = {
      {"Rename", "document-edit-symbolic"}, {"Share", "send-to-symbolic"}, {"Delete", "edit-delete-symbolic"}};
  for (const auto& [entry, icon] : entries) {
    auto* row = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    row->pack_start(*Gtk::manage(new Gtk::Image(icon, Gtk::ICON_SIZE_MENU)), false, false);
    row->pack_start(*Gtk::manage(new Gtk::Label(entry)), false, false);
    // False for "Share" alone. The std::string makes this a comparison of text; two const char
    // pointers would be compared by address.
    auto* item = Gtk::manage(new ui::AppPopupMenuItem<std::string>(entry, *row, std::string(entry) != "Share"));
    item->get_style_context()->add_class(css_class::menuItem);
    menu->pack_start(*item, false, false);
  }
  menu->set_valign(Gtk::ALIGN_START);
  lower->pack_start(*menu, false, false);
  column->pack_start(*lower, false, false);
  return column;
}

}  // namespace

// Assembles the page from left to right and returns it with the dropdown that buildComponents
// reports. The components get the root's own navigator key and locale scope, so the root has to
// outlive the page.
GalleryPage buildGallery(const std::string& themeName, ui::AppRoot& root, const ThemeData& theme) {
  GalleryPage built;
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  page->set_name("gallery");
  page->get_style_context()->add_class(css_class::page);

  auto* sidebar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  sidebar->set_name("gallery-sidebar");
  sidebar->get_style_context()->add_class(css_class::sidebar);
  sidebar->set_size_request(150, -1);
  auto* list = Gtk::manage(new Gtk::ListBox());
  for (const char* row : {"Library", "Albums", "Shared", "Trash"}) {
    auto* label = Gtk::manage(new Gtk::Label(row));
    label->set_xalign(0.0f);
    list->append(*label);
  }
  // get_row_at_index gives null for an empty list, so the rows have to be appended first.
  list->select_row(*list->get_row_at_index(0));
  sidebar->pack_start(*list, false, false);
  page->pack_start(*sidebar, false, false);
  page->pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL)), false, false);

  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
  content->set_name("gallery-content");
  content->set_border_width(24);
  text(*content, "UI gallery", "headlineSmall");
  text(*content, "Theme: " + themeName, "bodyMedium", true);
  for (const char* role : {"titleLarge", "titleMedium", "bodyLarge", "bodySmall", "labelLarge"})
    text(*content, role, role);

  auto* buttons = wrappingRow(3);
  button(*buttons, "Filled", css_class::filledButton);
  button(*buttons, "Outlined", css_class::outlinedButton);
  button(*buttons, "Text", css_class::textButton);
  button(*buttons, "Delete", css_class::dangerButton);
  auto* disabled = button(*buttons, "Disabled", css_class::filledButton);
  disabled->set_sensitive(false);
  content->pack_start(*buttons, false, false);

  auto* fields = wrappingRow(2);
  auto* entry = Gtk::manage(new Gtk::Entry());
  entry->set_placeholder_text("Album name");
  entry->set_width_chars(16);
  // The entry has no label beside it and the switches carry no text, so these accessible names
  // tell a screen reader what they are.
  entry->get_accessible()->set_name("Album name");
  fields->add(*entry);
  auto* toggle = Gtk::manage(new Gtk::Switch());
  toggle->set_active(true);
  toggle->set_valign(Gtk::ALIGN_CENTER);
  toggle->get_accessible()->set_name("Switched on");
  fields->add(*toggle);
  auto* off = Gtk::manage(new Gtk::Switch());
  off->set_valign(Gtk::ALIGN_CENTER);
  off->get_accessible()->set_name("Switched off");
  fields->add(*off);
  auto* check = Gtk::manage(new Gtk::CheckButton("Keep originals"));
  check->set_active(true);
  fields->add(*check);
  content->pack_start(*fields, false, false);

  auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  card->get_style_context()->add_class(css_class::card);
  card->set_border_width(12);
  text(*card, "A card", "titleSmall");
  // Wrapping lets the sentence break, where an unwrapped label would ask for its whole length as
  // the column's least width.
  text(*card, "Surface colour, a 1-pixel border in the divider colour.", "bodySmall", true)->set_line_wrap(true);
  auto* chips = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  for (const char* chip : {"Beach", "2024", "Family"}) {
    auto* label = Gtk::manage(new Gtk::Label(chip));
    label->get_style_context()->add_class(css_class::chip);
    chips->pack_start(*label, false, false);
  }
  card->pack_start(*chips, false, false);
  content->pack_start(*card, false, false);

  page->pack_start(*content, false, false);
  // The components take the room left and scroll when it is not enough.
  auto* components = Gtk::manage(new Gtk::ScrolledWindow());
  // Each scrollbar appears only when the components do not fit in that direction.
  components->set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  // built.dropdown is passed by reference and is set inside this call.
  components->add(*buildComponents(root, theme, built.dropdown));
  // The only part packed to expand; sidebar, separator and content keep the width they need.
  page->pack_start(*components, true, true);
  page->show_all();
  // Moving the unique_ptr leaves the widgets where they are, so built.dropdown stays valid.
  built.page = std::move(page);
  return built;
}

// `root` is captured by reference and used when the dialog is built and when a button is pressed,
// so it has to outlive the returned route.
ui::RouteConfig sampleDialog(ui::AppRoot& root) {
  ui::RouteConfig config;
  config.kind = ui::RouteKind::dialog;
  config.build = [&root](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
    ui::LocaleScope& scope = root.localeScope();
    // Turns a method of AppLocalizations into a text source that looks up the current locale at
    // each call, so a later call gives the words of the language then set. `scope` is itself a
    // reference, so the returned lambda refers to the root's scope and not to a local of this
    // function.
    auto says = [&scope](std::string (AppLocalizations::*text)() const) -> ui::TextSource {
      return [&scope, text] { return (lookupAppLocalizations(scope.locale()).*text)(); };
    };
    auto* body = Gtk::manage(new Gtk::Label());
    body->set_xalign(0.0f);
    body->set_line_wrap(true);
    body->get_style_context()->add_class(css_class::dialogContent);
    ui::bindLabel(scope, *body, says(&AppLocalizations::deleteAlbumWarning));
    // Both buttons only pop the route; no album is deleted.
    std::vector<Gtk::Widget*> actions = {
        Gtk::manage(new ui::BaseButton(scope, says(&AppLocalizations::cancelButton), ui::BaseButtonTone::ghost,
                                       [&root] { root.navigator().pop(); })),
        Gtk::manage(new ui::BaseButton(scope, says(&AppLocalizations::deleteAlbumAction), ui::BaseButtonTone::primary,
                                       [&root] { root.navigator().pop(); }))};
    auto dialog = std::make_unique<ui::BaseDialog>(root.navigator().key(), scope,
                                                   says(&AppLocalizations::confirmDeleteAction), *body, actions);
    dialog->set_name("gallery-dialog");
    return dialog;
  };
  return config;
}

}  // namespace lumarex::gallery
