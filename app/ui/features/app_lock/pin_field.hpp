#pragma once

#include <functional>
#include <string>

#include "ui/widgets/app_text_field.hpp"

namespace lumarex::ui {

// A field for an app-lock PIN: obscured with "•", digits only (anything
// else typed or pasted is dropped), at most 16 of them, the PIN keyboard,
// no smart substitutions. Its text is wiped when the field goes.
class PinField : public AppTextField {
 public:
  static constexpr int kMaxDigits = 16;

  // `onSubmit` runs on Enter; `autofocus` takes the focus once shown.
  PinField(LocaleScope& scope, TextSource label, bool autofocus, std::function<void()> onSubmit = {});
  ~PinField() override;

  std::string text() { return entry().get_text(); }
  void clear() { entry().set_text(""); }

 private:
  void onInsert(const Glib::ustring& text, int* position);

  sigc::connection insert_;
};

}  // namespace lumarex::ui
