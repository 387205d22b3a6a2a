/*
 * Shows the bar of selection mode and keeps it in step with its inputs and the language. The owner
 * passes a whole new set of inputs through update(), and follow() turns them into the count text,
 * the button actions and the enabled and visible states. A language change runs the same follow(),
 * so the title text is set in one place. Clicks end in the callbacks held in the inputs, with copy
 * or move going through a menu first.
 */
#include "ui/screens/album/header/album_selection_header.hpp"

#include "themes/theme_css.hpp"
#include "ui/screens/album/header/album_header_styles.hpp"
#include "ui/screens/album/header/album_menu.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {
constexpr int kGap = 8;
}  // namespace

AlbumSelectionHeader::AlbumSelectionHeader(LocaleScope& scope, AlbumSelectionHeaderInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0),
      scope_(scope),
      inputs_(std::move(inputs)),
      cancel_(scope, "window-close-symbolic", [&scope] { return catalogueOf(scope).cancelSelectionAction(); }),
      export_(scope, "document-save-symbolic", [&scope] { return catalogueOf(scope).exportMediaAction(); }),
      transfer_(scope, "media-playlist-repeat-symbolic",
                [&scope] { return catalogueOf(scope).copyOrMoveMediaAction(); }),
      tags_(scope, "bookmark-new-symbolic", [&scope] { return catalogueOf(scope).mediaTagsMenuLabel(); }),
      delete_(scope, "user-trash-symbolic", [&scope] { return catalogueOf(scope).deleteMediaAction(); }) {
  ensureAlbumHeaderStyles();
  set_name("album-selection-header");
  cancel_.set_name("album-selection-cancel");
  export_.set_name("album-selection-export");
  transfer_.set_name("album-selection-transfer");
  tags_.set_name("album-selection-tags");
  delete_.set_name("album-selection-delete");
  title_.set_name("album-selection-title");
  title_.set_xalign(0.0f);
  title_.set_ellipsize(Pango::ELLIPSIZE_END);
  title_.set_single_line_mode(true);
  title_.set_margin_start(kGap);
  title_.get_style_context()->add_class(textRoleClass("headlineSmall"));
  title_.get_style_context()->add_class(album_header_class::title);
  pack_start(cancel_, false, false);
  pack_start(title_, true, true);
  pack_start(export_, false, false);
  for (Gtk::Widget* button : {static_cast<Gtk::Widget*>(&transfer_), static_cast<Gtk::Widget*>(&tags_),
                              static_cast<Gtk::Widget*>(&delete_)}) {
    button->set_margin_start(kGap);
    pack_start(*button, false, false);
  }
  // Keeps the show_all() below, or one on a parent, from revealing the delete button after
  // follow() has hidden it for a read-only album.
  delete_.set_no_show_all(true);
  // Set once, because it reads inputs_ at the click and so finds the callback of the latest
  // update().
  cancel_.setAction([this] {
    if (inputs_.onCancel) inputs_.onCancel();
  });
  language_ = scope_.signal_changed().connect([this] { follow(); });
  follow();
  show_all();
}

AlbumSelectionHeader::~AlbumSelectionHeader() {
  // The scope is not owned here and its signal holds `this`, so the connection is cut before the
  // members are destroyed.
  language_.disconnect();
}

// Replaces the inputs as a whole, callbacks included: one left empty in the new set makes its
// button do nothing and does not keep the old callback.
void AlbumSelectionHeader::update(AlbumSelectionHeaderInputs inputs) {
  inputs_ = std::move(inputs);
  follow();
}

void AlbumSelectionHeader::follow() {
  title_.set_text(catalogueOf(scope_).selectionCountLabel(static_cast<std::int64_t>(inputs_.selectedCount)));
  const bool any = inputs_.selectedCount > 0;
  // Takes a pointer to member instead of the function itself, so a click looks up the callback in
  // inputs_ as it is then; an empty one is skipped.
  auto run = [this](std::function<void()> AlbumSelectionHeaderInputs::*member) {
    return [this, member] {
      if (inputs_.*member) (inputs_.*member)();
    };
  };
  export_.setAction(run(&AlbumSelectionHeaderInputs::onExport));
  tags_.setAction(run(&AlbumSelectionHeaderInputs::onTags));
  delete_.setAction(run(&AlbumSelectionHeaderInputs::onDelete));
  transfer_.setAction([this] {
    std::vector<AlbumMenuRow> rows;
    // onTransfer is copied when the menu opens, because the row's action runs in an idle step
    // after the menu has closed and must not reach back into this header.
    auto choose = [this](MediaTransferAction action) {
      return [onTransfer = inputs_.onTransfer, action] {
        if (onTransfer) onTransfer(action);
      };
    };
    // A read-only album offers copying alone, as a move would take items out of it; otherwise move
    // comes first, then copy.
    if (!inputs_.readOnly) {
      rows.push_back({.name = "album-selection-move",
                      .label = [&scope = scope_] { return catalogueOf(scope).moveToAlbumAction(); },
                      .action = choose(MediaTransferAction::move)});
    }
    rows.push_back({.name = "album-selection-copy",
                    .label = [&scope = scope_] { return catalogueOf(scope).copyToAlbumAction(); },
                    .action = choose(MediaTransferAction::copy)});
    openAlbumMenu(transfer_, scope_, std::move(rows), "album-transfer-menu");
  });
  // Cancel is left out, so selection mode can still be ended at a count of 0, when these four are
  // disabled.
  for (AlbumHeaderActionButton* button : {&export_, &transfer_, &tags_, &delete_}) button->setEnabled(any);
  delete_.set_visible(!inputs_.readOnly);
}

}  // namespace lumarex::ui
