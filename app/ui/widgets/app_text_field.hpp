#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entry.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>

#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

struct AppTextFieldOptions {
  bool obscureText = false;
  Gtk::InputPurpose keyboardType = Gtk::INPUT_PURPOSE_FREE_FORM;
  bool autocorrect = true;
  // Runs on Enter (the field's input action); none: Enter does nothing more.
  std::function<void()> onSubmitted;
};

// A single-line field in the theme's field look with its label above it.
// With `obscureText` the characters show as bullets and no smart
// substitutions or suggestions are offered.
class AppTextField : public Gtk::Box {
 public:
  AppTextField(Glib::RefPtr<Gtk::EntryBuffer> controller, LocaleScope& scope, TextSource label,
               AppTextFieldOptions options = {});

  Gtk::Entry& entry() { return entry_; }
  Glib::RefPtr<Gtk::EntryBuffer> controller() { return entry_.get_buffer(); }

 private:
  Gtk::Label label_;
  Gtk::Entry entry_;
};

}  // namespace lumarex::ui
