#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "models/album.hpp"
#include "models/display_enumerations.hpp"
#include "ui/screens/album/header/album_header_action_button.hpp"
#include "ui/screens/album/header/album_menu.hpp"

namespace lumarex::ui {

// The values of the album's "more" menu, in its order.
enum class AlbumHeaderOptionAction {
  selectItems,
  closeAlbum,
  renameAlbum,
  deleteAlbum,
  slideshow,
  albumDetails,
  shareAlbum
};

// A chosen row of the sort menu.
struct AlbumSortMenuSelectionScope {
  AlbumMediaSortScope scope;
  bool operator==(const AlbumSortMenuSelectionScope&) const = default;
};
struct AlbumSortMenuSelectionDirection {
  SortDirection direction;
  bool operator==(const AlbumSortMenuSelectionDirection&) const = default;
};
struct AlbumSortMenuSelectionField {
  AlbumMediaSortField field;
  bool operator==(const AlbumSortMenuSelectionField&) const = default;
};
using AlbumSortMenuSelection =
    std::variant<AlbumSortMenuSelectionScope, AlbumSortMenuSelectionDirection, AlbumSortMenuSelectionField>;

// The catalogue's label of a sort field.
std::string sortFieldLabel(const AppLocalizations& texts, AlbumMediaSortField field);

// The sort menu's rows: scope, direction and field sections, each marking
// the value in force.
std::vector<AlbumMenuRow> albumSortMenuRows(LocaleScope& scope, AlbumMediaSortScope sortScope, SortDirection direction,
                                            AlbumMediaSortField field,
                                            std::function<void(AlbumSortMenuSelection)> choose);

// The "more" menu's rows; "Select items…" only while the album lists items.
std::vector<AlbumMenuRow> albumMoreMenuRows(LocaleScope& scope, bool hasItems,
                                            std::function<void(AlbumHeaderOptionAction)> choose);

struct AlbumViewHeaderInputs {
  Album album;
  std::int64_t itemCount = 0;
  std::int64_t imageCount = 0;
  std::int64_t videoCount = 0;
  AlbumMediaSortField sortField = AlbumMediaSortField::modifiedDate;
  SortDirection sortDirection = SortDirection::descending;
  AlbumMediaSortScope sortScope = AlbumMediaSortScope::currentAlbum;
  // None when the sorted listing holds no image.
  std::function<void()> openPhotoBook;
  bool hasItems = false;
  std::function<void(AlbumSortMenuSelection)> onSort;
  std::function<void(AlbumHeaderOptionAction)> onOption;
};

// The album's header: the title over the media summary,
// the sync indicator's slot, then the photo book, sort and "more" buttons.
class AlbumViewHeader : public Gtk::Box {
 public:
  AlbumViewHeader(LocaleScope& scope, AlbumViewHeaderInputs inputs);
  ~AlbumViewHeader() override;

  void update(AlbumViewHeaderInputs inputs);
  // Where the sync indicator goes; it takes no room while empty.
  Gtk::Box& syncSlot() { return syncSlot_; }
  Gtk::Label& title() { return title_; }
  Gtk::Label& summary() { return summary_; }
  AlbumHeaderActionButton& photoBookButton() { return photoBook_; }
  AlbumHeaderActionButton& sortButton() { return sort_; }
  AlbumHeaderActionButton& moreButton() { return more_; }

 private:
  void follow();
  LocaleScope& scope_;
  AlbumViewHeaderInputs inputs_;
  Gtk::Box titleBlock_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label title_;
  Gtk::Label summary_;
  Gtk::Box syncSlot_{Gtk::ORIENTATION_HORIZONTAL, 0};
  AlbumHeaderActionButton photoBook_;
  AlbumHeaderActionButton sort_;
  AlbumHeaderActionButton more_;
  sigc::connection language_;
};

}  // namespace lumarex::ui
