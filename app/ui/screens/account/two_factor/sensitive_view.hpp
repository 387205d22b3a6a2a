#pragma once

#include <gtkmm/label.h>

#include <memory>
#include <string>

namespace lumarex {
class AppLockPlatform;
}

namespace lumarex::ui {

// Marks a view that shows secrets for as long as it lives, and copies its
// secrets through the platform's sensitive copy. When it goes, a copy that
// the clipboard still holds exactly is cleared, then the mark is lifted.
class SensitiveView {
 public:
  explicit SensitiveView(std::shared_ptr<AppLockPlatform> platform);
  ~SensitiveView();
  SensitiveView(const SensitiveView&) = delete;
  SensitiveView& operator=(const SensitiveView&) = delete;

  void copy(std::string text);
  bool copied() const { return !copied_.empty(); }

 private:
  std::shared_ptr<AppLockPlatform> platform_;
  std::string copied_;
};

// Blocks of four characters from the start, joined by single spaces.
std::string groupedSecret(const std::string& secret);

// A selectable label in a monospace face with letter spacing and the given
// line height (1 = the font's own), for secrets and codes.
void styleSecretText(Gtk::Label& label, double letterSpacingPoints, double lineHeight);

// A start-aligned wrapping label of a dialog, set as plain text.
Gtk::Label* makeDialogText(const std::string& name, const char* styleClass = nullptr);

}  // namespace lumarex::ui
