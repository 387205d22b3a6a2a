#pragma once

#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <initializer_list>
#include <string>

#include "l10n/app_localizations.hpp"
#include "ui/toolkit/navigator.hpp"

namespace lumarex::ui {

// Closes the dialog route with `result` while it is still on the navigator;
// a second answer after the first does nothing.
struct DialogCloser {
  Navigator* navigator = nullptr;
  Route* route = nullptr;
  void operator()(RouteResult result) const {
    if (navigator->contains(route)) navigator->removeRoute(*route, std::move(result));
  }
};

// Installs the album dialogs' style sheet on the default screen (once).
void ensureAlbumDialogStyles();

// Style classes of that sheet.
namespace album_dialog_class {
inline constexpr const char* row = "album-dialog-row";
inline constexpr const char* danger = "album-dialog-danger";
inline constexpr const char* warning = "album-dialog-warning";
inline constexpr const char* dangerFilled = "album-dialog-danger-filled";
inline constexpr const char* tile = "album-dialog-tile";
inline constexpr const char* tileValue = "album-dialog-tile-value";
inline constexpr const char* heading = "album-dialog-heading";
inline constexpr const char* optionIcon = "album-dialog-option-icon";
inline constexpr const char* disabledOption = "album-dialog-option-disabled";
}  // namespace album_dialog_class

// A wrapping text of a dialog's content, set as plain text, with the given
// style classes.
Gtk::Label* makeDialogLabel(const std::string& name, std::initializer_list<const char*> classes = {});

// Focuses the field as soon as it is on screen.
void focusWhenShown(Gtk::Entry& entry);

}  // namespace lumarex::ui
