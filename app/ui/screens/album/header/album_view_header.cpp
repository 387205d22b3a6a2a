/*
 * Shows the bar of an open album and builds the rows of its sort and "more" menus. The two row
 * builders are free functions that turn the present settings into menu rows and report a choice
 * through a callback. The header keeps one set of inputs: update() replaces it and follow() copies
 * the title, the counts and the photo book action into the widgets. The menus are not touched by
 * follow(), since their buttons read the inputs when clicked. A language change runs follow()
 * again for the summary text.
 */
#include "ui/screens/album/header/album_view_header.hpp"

#include "themes/theme_css.hpp"
#include "ui/screens/album/header/album_header_styles.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {

constexpr int kButtonGap = 8;

// A heading row has no check slot, so its text starts at the row's edge while the choices below it
// start 26 pixels further in.
AlbumMenuRow title(std::string name, TextSource label) {
  return {.kind = AlbumMenuRow::Kind::title, .name = std::move(name), .label = std::move(label), .enabled = false};
}

// Name and label stay empty, as buildAlbumMenu() reads neither for a divider.
AlbumMenuRow divider() {
  return {.kind = AlbumMenuRow::Kind::divider};
}

}  // namespace

std::string sortFieldLabel(const AppLocalizations& texts, AlbumMediaSortField field) {
  // There is no default case, so a compiler that checks switches over enumerations can point out a
  // new field that has no label yet.
  switch (field) {
    case AlbumMediaSortField::dateTakenThenModified:
      return texts.sortByDateTakenModifiedLabel();
    case AlbumMediaSortField::modifiedDate:
      return texts.sortByDateModifiedLabel();
    case AlbumMediaSortField::dateTaken:
      return texts.sortByDateTakenLabel();
    case AlbumMediaSortField::size:
      return texts.sortBySizeLabel();
    case AlbumMediaSortField::name:
      return texts.sortByNameLabel();
  }
  // Reached only by a value outside the cases above; it gets the label of modifiedDate, which is
  // also the default field in AlbumViewHeaderInputs.
  return texts.sortByDateModifiedLabel();
}

// Returns 14 rows: three headings, 2 + 2 + 5 choices and two dividers. A choice reports the value
// of its own section alone, wrapped in that section's type, so the variant tells the receiver
// which of the three settings was picked.
std::vector<AlbumMenuRow> albumSortMenuRows(LocaleScope& scope, AlbumMediaSortScope sortScope, SortDirection direction,
                                            AlbumMediaSortField field,
                                            std::function<void(AlbumSortMenuSelection)> choose) {
  // Fetches the catalogue at each call, so a label evaluated after a language change comes out in
  // the new language. The label functions hold copies of this lambda and may outlive this call,
  // but not the scope it refers to.
  auto texts = [&scope]() -> const AppLocalizations& { return catalogueOf(scope); };
  // Capturing by reference is fine here because the helper is used only during this call; what the
  // row keeps, `choose` and `value`, is copied.
  auto entry = [&](std::string name, TextSource label, bool checked, AlbumSortMenuSelection value) {
    return AlbumMenuRow{.name = std::move(name),
                        .label = std::move(label),
                        .checkSlot = true,
                        .checked = checked,
                        .action = [choose, value] { choose(value); }};
  };
  std::vector<AlbumMenuRow> rows;
  rows.push_back(title("album-sort-title", [texts] { return texts().sortOrderLabel(); }));
  rows.push_back(entry(
      "album-sort-scope-current", [texts] { return texts().sortCurrentAlbumScopeLabel(); },
      sortScope == AlbumMediaSortScope::currentAlbum, AlbumSortMenuSelectionScope{AlbumMediaSortScope::currentAlbum}));
  rows.push_back(entry(
      "album-sort-scope-all", [texts] { return texts().sortAllAlbumsScopeLabel(); },
      sortScope == AlbumMediaSortScope::allAlbums, AlbumSortMenuSelectionScope{AlbumMediaSortScope::allAlbums}));
  rows.push_back(divider());
  rows.push_back(title("album-sort-direction-title", [texts] { return texts().sortDirectionLabel(); }));
  rows.push_back(entry(
      "album-sort-ascending", [texts] { return texts().sortAscendingLabel(); }, direction == SortDirection::ascending,
      AlbumSortMenuSelectionDirection{SortDirection::ascending}));
  rows.push_back(entry(
      "album-sort-descending", [texts] { return texts().sortDescendingLabel(); },
      direction == SortDirection::descending, AlbumSortMenuSelectionDirection{SortDirection::descending}));
  rows.push_back(divider());
  rows.push_back(title("album-sort-field-title", [texts] { return texts().sortByLabel(); }));
  // The order of this array is the order of the rows in the menu; the string is the row's widget
  // name.
  const std::pair<AlbumMediaSortField, const char*> fields[] = {
      {AlbumMediaSortField::dateTakenThenModified, "album-sort-date-taken-modified"},
      {AlbumMediaSortField::modifiedDate, "album-sort-date-modified"},
      {AlbumMediaSortField::dateTaken, "album-sort-date-taken"},
      {AlbumMediaSortField::size, "album-sort-size"},
      {AlbumMediaSortField::name, "album-sort-name"},
  };
  // Each label captures its own `value`, so it resolves to its own field later. With `field` equal
  // to size, only "album-sort-size" is checked.
  for (const auto& [value, name] : fields) {
    rows.push_back(entry(
        name, [texts, value] { return sortFieldLabel(texts(), value); }, field == value,
        AlbumSortMenuSelectionField{value}));
  }
  return rows;
}

std::vector<AlbumMenuRow> albumMoreMenuRows(LocaleScope& scope, bool hasItems,
                                            std::function<void(AlbumHeaderOptionAction)> choose) {
  auto texts = [&scope]() -> const AppLocalizations& { return catalogueOf(scope); };
  // A disabled entry still carries its action here, but buildAlbumMenu() does not connect it.
  auto entry = [&](std::string name, TextSource label, AlbumHeaderOptionAction value, bool enabled = true) {
    return AlbumMenuRow{
        .name = std::move(name), .label = std::move(label), .enabled = enabled, .action = [choose, value] {
          choose(value);
        }};
  };
  // The select row stays in the list for an empty album, only disabled, so the rows below it keep
  // their places.
  return {
      entry(
          "album-more-select", [texts] { return texts().selectItemsAction(); }, AlbumHeaderOptionAction::selectItems,
          hasItems),
      divider(),
      entry(
          "album-more-close", [texts] { return texts().closeAlbumAction(); }, AlbumHeaderOptionAction::closeAlbum),
      entry(
          "album-more-rename", [texts] { return texts().renameAlbumAction(); }, AlbumHeaderOptionAction::renameAlbum),
      entry(
          "album-more-delete", [texts] { return texts().deleteAlbumAction(); }, AlbumHeaderOptionAction::deleteAlbum),
      entry(
          "album-more-slideshow", [texts] { return texts().startSlideshowAction(); },
          AlbumHeaderOptionAction::slideshow),
      entry(
          "album-more-details", [texts] { return texts().albumDetailsSectionTitle(); },
          AlbumHeaderOptionAction::albumDetails),
      entry(
          "album-more-share", [texts] { return texts().shareAlbumAction(); }, AlbumHeaderOptionAction::shareAlbum),
  };
}

AlbumViewHeader::AlbumViewHeader(LocaleScope& scope, AlbumViewHeaderInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      scope_(scope),
      inputs_(std::move(inputs)),
      photoBook_(scope, "x-office-presentation-symbolic",
                 [&scope] { return catalogueOf(scope).photoBookViewAction(); }),
      sort_(scope, "view-sort-descending-symbolic", [&scope] { return catalogueOf(scope).sortOrderLabel(); }),
      more_(scope, "view-more-horizontal-symbolic",
            [&scope] { return catalogueOf(scope).mediaViewerMoreMenuTooltip(); }) {
  ensureAlbumHeaderStyles();
  set_name("album-view-header");
  title_.set_name("album-header-title");
  title_.set_xalign(0.0f);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_single_line_mode(true);
  title_.get_style_context()->add_class(album_header_class::title);
  summary_.set_name("album-header-summary");
  summary_.set_xalign(0.0f);
  summary_.set_ellipsize(Pango::ELLIPSIZE_END);
  summary_.set_single_line_mode(true);
  summary_.get_style_context()->add_class(album_header_class::summary);
  summary_.get_style_context()->add_class(textRoleClass("bodySmall"));
  titleBlock_.set_valign(Gtk::ALIGN_CENTER);
  titleBlock_.pack_start(title_, false, false);
  titleBlock_.pack_start(summary_, false, false);
  // The title block only shows text; clicks fall through to the bar.
  titleBlock_.set_can_focus(false);
  // The title block takes the spare width, which pushes the slot and the buttons to the end edge;
  // text too long for it is ellipsized and does not widen the bar.
  pack_start(titleBlock_, true, true);
  syncSlot_.set_name("album-header-sync");
  syncSlot_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(syncSlot_, false, false);
  photoBook_.set_name("album-header-photo-book");
  sort_.set_name("album-header-sort");
  more_.set_name("album-header-more");
  sort_.set_margin_start(kButtonGap);
  more_.set_margin_start(kButtonGap);
  pack_start(photoBook_, false, false);
  pack_start(sort_, false, false);
  pack_start(more_, false, false);
  // The rows are built anew at each click, so the check marks match the latest update(); a menu
  // already open keeps the marks it was built with. onSort is copied because it runs after the
  // menu has closed and then needs nothing from this header.
  sort_.setAction([this] {
    openAlbumMenu(sort_, scope_,
                  albumSortMenuRows(scope_, inputs_.sortScope, inputs_.sortDirection, inputs_.sortField,
                                    [onSort = inputs_.onSort](AlbumSortMenuSelection value) {
                                      if (onSort) onSort(value);
                                    }),
                  "album-sort-menu");
  });
  // hasItems is read at the click as well, so update() needs no extra step for this menu.
  more_.setAction([this] {
    openAlbumMenu(more_, scope_,
                  albumMoreMenuRows(scope_, inputs_.hasItems,
                                    [onOption = inputs_.onOption](AlbumHeaderOptionAction value) {
                                      if (onOption) onOption(value);
                                    }),
                  "album-more-menu");
  });
  // The summary is set as a finished string, so a language change has to rebuild it through
  // follow().
  language_ = scope_.signal_changed().connect([this] { follow(); });
  follow();
  show_all();
}

AlbumViewHeader::~AlbumViewHeader() {
  // A later language change would otherwise call follow() on a destroyed header.
  language_.disconnect();
}

// The title, the counts and the photo book button change at once, while new sort settings and
// hasItems show when a menu is next opened.
void AlbumViewHeader::update(AlbumViewHeaderInputs inputs) {
  inputs_ = std::move(inputs);
  follow();
}

void AlbumViewHeader::follow() {
  const AppLocalizations& texts = catalogueOf(scope_);
  title_.set_text(inputs_.album.title);
  // The tooltip gives the full title where the label cuts it short.
  title_.set_tooltip_text(inputs_.album.title);
  summary_.set_text(texts.albumMediaSummary(inputs_.itemCount, inputs_.imageCount, inputs_.videoCount));
  // The function doubles as the state: an empty one disables the button. Setting it on each run
  // also drops the callback of earlier inputs.
  photoBook_.setAction(inputs_.openPhotoBook);
  photoBook_.setEnabled(static_cast<bool>(inputs_.openPhotoBook));
}

}  // namespace lumarex::ui
