#pragma once

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>
#include <gtkmm/radiobutton.h>

#include <functional>

#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// One choice among mutually exclusive options. Cards that belong together
// share one radio group (`group`), so the choice reads as one group; the
// owner decides which card is selected: a click only runs `onTap`.
class SelectableOptionCard : public Gtk::RadioButton {
 public:
  SelectableOptionCard(Gtk::RadioButton::Group& group, LocaleScope& scope, TextSource title, TextSource subtitle,
                       TextSource detail, bool selected, std::function<void()> onTap);

  void setSelected(bool selected);
  bool selected() const { return selected_; }
  void setOnTap(std::function<void()> onTap);

 protected:
  void on_clicked() override;

 private:
  class RadioMark : public Gtk::DrawingArea {
   public:
    explicit RadioMark(const SelectableOptionCard& card);

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

   private:
    const SelectableOptionCard& card_;
  };

  // Whether a card of this one's group is being marked or unmarked now.
  bool groupApplying() const;

  bool selected_ = false;
  bool applying_ = false;
  std::function<void()> onTap_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 12};
  RadioMark mark_{*this};
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL, 4};
  Gtk::Label title_;
  Gtk::Label subtitle_;
  Gtk::Label detail_;
};

}  // namespace lumarex::ui
