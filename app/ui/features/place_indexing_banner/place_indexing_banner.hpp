#pragma once

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "l10n/app_localizations.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

class BaseButton;

// The row the map and occasions screens show while the places of the
// photographs are read: a small progress ring, what runs and how far, and
// a Stop button.
class PlaceIndexingBanner : public Gtk::Box {
 public:
  struct Inputs {
    std::int64_t done = 0;
    // 0 while the total is not known yet.
    std::int64_t total = 0;
    std::function<void()> onStop;
  };

  PlaceIndexingBanner(LocaleScope& scope, Inputs inputs);
  ~PlaceIndexingBanner() override;

  void update(Inputs inputs);
  // The share of the work done, 0..1, or none while unknown.
  std::optional<double> fraction() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  void apply();

  LocaleScope& scope_;
  Inputs inputs_;
  Gtk::Spinner spinner_;
  Gtk::DrawingArea ring_;
  Gtk::Box texts_;
  Gtk::Label label_;
  Gtk::Label progress_;
  std::unique_ptr<BaseButton> stop_;
};

}  // namespace lumarex::ui
