#pragma once

#include <gtkmm/drawingarea.h>

#include <string>

namespace lumarex::ui {

// The initials of a display name: the first letter of its first and last
// words, upper-cased ("Ada Lovelace" → "AL", "ada" → "A"); "" for a blank name.
std::string accountInitials(const std::string& name);

// The account's round avatar: the name's initials on the primary colour, or
// a person icon when signed out.
class AccountAvatar : public Gtk::DrawingArea {
 public:
  explicit AccountAvatar(int radius);

  // Redraws only when the name or the address differs.
  void setAccount(const std::string& name, const std::string& avatarUrl);
  const std::string& name() const { return name_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int radius_;
  std::string name_;
  std::string avatarUrl_;
  std::string initials_;
};

}  // namespace lumarex::ui
