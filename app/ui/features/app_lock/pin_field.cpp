#include "ui/features/app_lock/pin_field.hpp"

#include <glibmm/main.h>
#include <gtkmm/entrybuffer.h>

namespace lumarex::ui {

PinField::PinField(LocaleScope& scope, TextSource label, bool autofocus, std::function<void()> onSubmit)
    : AppTextField(Gtk::EntryBuffer::create(), scope, std::move(label),
                   AppTextFieldOptions{.obscureText = true, .autocorrect = false, .onSubmitted = std::move(onSubmit)}) {
  entry().set_max_length(kMaxDigits);
  entry().set_input_purpose(Gtk::INPUT_PURPOSE_PIN);
  insert_ = entry().signal_insert_text().connect(sigc::mem_fun(*this, &PinField::onInsert), false);
  if (autofocus) {
    // After the dialog frame has placed its own first focus.
    entry().signal_map().connect(
        [this] { Glib::signal_idle().connect_once(sigc::mem_fun(entry(), &Gtk::Widget::grab_focus)); });
  }
}

PinField::~PinField() {
  insert_.disconnect();
  // The buffer wipes the characters it drops.
  clear();
}

void PinField::onInsert(const Glib::ustring& text, int* position) {
  std::string digits;
  for (const gunichar c : text) {
    if (c >= '0' && c <= '9') digits.push_back(static_cast<char>(c));
  }
  if (digits.size() == text.bytes()) return;
  // Only the digits go in; the rest of what was typed or pasted is dropped.
  g_signal_stop_emission_by_name(entry().gobj(), "insert-text");
  if (digits.empty()) return;
  insert_.block();
  entry().insert_text(digits, static_cast<int>(digits.size()), *position);
  insert_.unblock();
}

}  // namespace lumarex::ui
