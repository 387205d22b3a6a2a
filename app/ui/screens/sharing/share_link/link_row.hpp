#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <string>

#include "core/local_time.hpp"
#include "l10n/app_localizations.hpp"
#include "models/sharing/album_share_link.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// A link's date as its row shows it: the local date as digits, the year at
// least four wide, "2025-03-09".
std::string shareLinkDay(localtime::Moment moment);

// The parts of a link's subtitle in the order shown, none when it has none:
// the lock notice, the creation day and the last day.
std::vector<std::string> shareLinkSubtitleParts(const AppLocalizations& texts, const AlbumShareLink& link);

// One link of the share link dialog: an icon for its protection, how often
// it was opened, its dates, and icon buttons to copy it, to stop sharing it
// and, while it is locked, to open it again (none when `onUnlock` is empty).
// Named "share-link-<id>"; its buttons "-unlock", "-copy" and "-revoke".
class LinkRow : public Gtk::Box {
 public:
  LinkRow(LocaleScope& scope, AlbumShareLink link, std::function<void()> onCopy, std::function<void()> onRevoke,
          std::function<void()> onUnlock);

  const AlbumShareLink& link() const { return link_; }
  Gtk::Label& title() { return title_; }
  Gtk::Label& subtitle() { return subtitle_; }
  // The protection icon's name.
  std::string iconName() const;

 private:
  Gtk::Button* iconButton(const std::string& suffix, const char* icon, TextSource tooltip,
                          std::function<void()> action);

  LocaleScope& scope_;
  AlbumShareLink link_;
  Gtk::Image icon_;
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 2};
  Gtk::Label title_;
  Gtk::Label subtitle_;
};

}  // namespace lumarex::ui
