#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>

#include <cstddef>
#include <functional>

#include "ui/features/media_actions/media_item_actions.hpp"
#include "ui/screens/album/header/album_header_action_button.hpp"

namespace lumarex::ui {

struct AlbumSelectionHeaderInputs {
  std::size_t selectedCount = 0;
  // A shared album this account may only view: no delete, no move.
  bool readOnly = false;
  std::function<void()> onCancel;
  std::function<void()> onExport;
  std::function<void(MediaTransferAction)> onTransfer;
  std::function<void()> onTags;
  std::function<void()> onDelete;
};

// The header of selection mode: cancel, the count of selected items, then
// export, copy or move, tags and delete, each active only while something
// is selected.
class AlbumSelectionHeader : public Gtk::Box {
 public:
  AlbumSelectionHeader(LocaleScope& scope, AlbumSelectionHeaderInputs inputs);
  ~AlbumSelectionHeader() override;

  void update(AlbumSelectionHeaderInputs inputs);
  Gtk::Label& title() { return title_; }
  AlbumHeaderActionButton& cancelButton() { return cancel_; }
  AlbumHeaderActionButton& exportButton() { return export_; }
  AlbumHeaderActionButton& transferButton() { return transfer_; }
  AlbumHeaderActionButton& tagsButton() { return tags_; }
  AlbumHeaderActionButton& deleteButton() { return delete_; }

 private:
  void follow();
  LocaleScope& scope_;
  AlbumSelectionHeaderInputs inputs_;
  AlbumHeaderActionButton cancel_;
  Gtk::Label title_;
  AlbumHeaderActionButton export_;
  AlbumHeaderActionButton transfer_;
  AlbumHeaderActionButton tags_;
  AlbumHeaderActionButton delete_;
  sigc::connection language_;
};

}  // namespace lumarex::ui
