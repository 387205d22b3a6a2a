/*
 * Ties the handling of on-screen secrets to an object's lifetime and supplies the label helpers
 * that the 2-step dialogs share. A SensitiveView sets the platform's mark when built, remembers
 * the last text copied, and on destruction starts a task that clears that copy and lifts the mark.
 * With a null platform it does nothing at all.
 */
#include "ui/screens/account/two_factor/sensitive_view.hpp"

#include <openssl/crypto.h>
#include <pango/pango.h>

#include "core/async.hpp"
#include "services/app_lock/app_lock_platform.hpp"

namespace lumarex::ui {
namespace {

// Both arguments are held by value, so the platform and the copied text live until the task ends,
// even though the view is gone. The mark is lifted last, after the clipboard has been dealt with.
Task<void> liftMark(std::shared_ptr<AppLockPlatform> platform, std::string copied) {
  if (!copied.empty()) {
    co_await platform->clearSensitiveCopy(copied);
    OPENSSL_cleanse(copied.data(), copied.size());
  }
  co_await platform->setSensitive(false);
}

}  // namespace

SensitiveView::SensitiveView(std::shared_ptr<AppLockPlatform> platform) : platform_(std::move(platform)) {
  if (platform_) spawn(platform_->setSensitive(true), "Marking a sensitive view failed");
}

SensitiveView::~SensitiveView() {
  if (!platform_) return;
  // Runs to its end on its own: the copied secret is cleared and the mark
  // lifted after the view has gone.
  spawn(liftMark(platform_, std::move(copied_)), "Closing a sensitive view failed");
}

void SensitiveView::copy(std::string text) {
  if (!platform_) return;
  // The earlier secret is wiped before it is replaced, as the assignment may free its memory or
  // leave a longer tail behind.
  if (!copied_.empty()) OPENSSL_cleanse(copied_.data(), copied_.size());
  copied_ = text;
  spawn(platform_->copySensitive(std::move(text)), "Copying failed");
}

// "ABCDEFGHIJ" becomes "ABCD EFGH IJ"; substr shortens the last block by itself.
std::string groupedSecret(const std::string& secret) {
  std::string out;
  for (std::size_t i = 0; i < secret.size(); i += 4) {
    if (i > 0) out += ' ';
    out += secret.substr(i, 4);
  }
  return out;
}

void styleSecretText(Gtk::Label& label, double letterSpacingPoints, double lineHeight) {
  label.set_selectable(true);
  // Selectable by the pointer, but never the first stop of the keyboard
  // focus, which would select the whole secret on opening.
  label.set_can_focus(false);
  label.set_use_markup(false);
  PangoAttrList* attributes = pango_attr_list_new();
  pango_attr_list_insert(attributes, pango_attr_family_new("monospace"));
  pango_attr_list_insert(attributes,
                         pango_attr_letter_spacing_new(static_cast<int>(letterSpacingPoints * PANGO_SCALE)));
  if (lineHeight != 1.0) pango_attr_list_insert(attributes, pango_attr_line_height_new(lineHeight));
  gtk_label_set_attributes(label.gobj(), attributes);
  // The label holds its own reference to the list, so this one is released.
  pango_attr_list_unref(attributes);
}

Gtk::Label* makeDialogText(const std::string& name, const char* styleClass) {
  auto* label = Gtk::manage(new Gtk::Label());
  label->set_name(name);
  label->set_use_markup(false);
  label->set_xalign(0.0f);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_max_width_chars(46);
  if (styleClass != nullptr) label->get_style_context()->add_class(styleClass);
  return label;
}

}  // namespace lumarex::ui
