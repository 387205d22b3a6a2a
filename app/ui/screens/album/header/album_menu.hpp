#pragma once

#include <gtkmm/box.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// One row of an album header menu: a section title (a disabled row), a
// divider 16 pixels high, or an entry with its action.
struct AlbumMenuRow {
  enum class Kind { title, divider, entry };
  Kind kind = Kind::entry;
  // The row's widget name, for tests and the accessibility tree.
  std::string name;
  TextSource label;
  // Entries of a choice keep a slot for the check mark of the current one.
  bool checkSlot = false;
  bool checked = false;
  bool enabled = true;
  std::function<void()> action;
};

// A menu row's content: an 18-pixel slot holding a 16-pixel check mark when
// the row is the current choice, 8 pixels, then the label.
class AlbumMenuItemLabel : public Gtk::Box {
 public:
  static constexpr int kSlot = 18;
  static constexpr int kCheck = 16;
  static constexpr int kGap = 8;

  AlbumMenuItemLabel(LocaleScope& scope, TextSource label, bool checked, bool checkSlot = true);
  bool checked() const { return checked_; }
  Gtk::Label& label() { return label_; }

 private:
  Gtk::Box slot_;
  Gtk::Image check_;
  Gtk::Label label_;
  bool checked_;
};

// The panel of rows, 48 pixels each. Choosing an entry runs `choose` with
// the row's action (the opener closes the menu first).
std::unique_ptr<Gtk::Widget> buildAlbumMenu(LocaleScope& scope, const std::vector<AlbumMenuRow>& rows, std::string name,
                                            std::function<void(std::function<void()>)> choose);

// Opens `rows` below `anchor` (above it when there is no room), its end
// edge at the anchor's. A chosen entry closes the menu, then runs. False
// when there is no app root above the anchor.
bool openAlbumMenu(Gtk::Widget& anchor, LocaleScope& scope, std::vector<AlbumMenuRow> rows, std::string name);

}  // namespace lumarex::ui
