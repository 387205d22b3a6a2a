#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/grid.h>

#include <array>
#include <functional>
#include <memory>

#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// One circle per digit of the PIN, the typed ones filled; all in the error
// colour while a failure is shown.
class PinDots : public Gtk::DrawingArea {
 public:
  static constexpr int kDot = 14;
  static constexpr int kGap = 16;

  PinDots();
  void show(int total, int filled, bool failed);
  int total() const { return total_; }
  int filled() const { return filled_; }
  bool failed() const { return failed_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int total_ = 6;
  int filled_ = 0;
  bool failed_ = false;
};

// A round key of the pad, drawn by hand and announced as a button named by
// its digit or label. It never takes the keyboard focus: the lock screen
// holds it and types for the keys.
class PinKey : public Gtk::Button {
 public:
  static constexpr int kDiameter = 64;

  // `glyph` is what the key shows; `name` what a screen reader says.
  PinKey(LocaleScope& scope, std::string glyph, TextSource name, std::function<void()> onPressed);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_clicked() override;

 private:
  std::string glyph_;
  std::function<void()> onPressed_;
};

// Rows 1 2 3, 4 5 6, 7 8 9, then an empty place (the biometric key where a
// platform offers one), 0 and the erase key.
class PinPad : public Gtk::Grid {
 public:
  PinPad(LocaleScope& scope, TextSource eraseLabel, std::function<void(char)> onDigit, std::function<void()> onErase);

  // Digits and erase work only while `active`.
  void setActive(bool active);
  PinKey& digitKey(int digit) { return *digits_[static_cast<std::size_t>(digit)]; }
  PinKey& eraseKey() { return *erase_; }

 private:
  std::array<std::unique_ptr<PinKey>, 10> digits_;
  std::unique_ptr<PinKey> erase_;
  Gtk::Box empty_;
};

}  // namespace lumarex::ui
