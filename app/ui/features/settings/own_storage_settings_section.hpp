#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/textbuffer.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/navigator_key.hpp"
#include "core/task_scope.hpp"
#include "screen_logic/settings/own_storage_section_state.hpp"
#include "ui/features/settings/deferred_rebuild.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

class AppTextField;

// Where the account's media bytes are kept and the storage of the user's
// own: the status, the kind, the form of the chosen kind, the buttons and
// the results of the last save or check. Drawn again after every change of
// its state and of the language; the text fields keep their buffers across,
// and secrets leave them as soon as a save or forget is over.
class OwnStorageSettingsSection : public Gtk::Box {
 public:
  OwnStorageSettingsSection(LocaleScope& scope, OwnStorageSectionPorts ports);
  ~OwnStorageSettingsSection() override;

  OwnStorageSectionState& state() { return state_; }

 private:
  void rebuild();
  void dropFieldEdits();
  Gtk::Widget* build();
  Gtk::Widget* statusRow();
  Gtk::Widget* kindRow();
  Gtk::Widget* formRow();
  Gtk::Widget* s3Form();
  Gtk::Widget* deviceForm();
  Gtk::Widget* displayHostForm();
  Gtk::Widget* buttons();
  Gtk::Widget* results();
  AppTextField* field(OwnStorageField which, std::string name, TextSource label, std::string hint,
                      bool obscured = false, Gtk::InputPurpose purpose = Gtk::INPUT_PURPOSE_FREE_FORM);
  Gtk::Widget* privateKeyField();
  void copyFieldsFromState();
  void replacePrivateKeyBuffer();
  void updateInsecureWarning();
  std::string messageText(const OwnStorageMessage& message) const;

  LocaleScope& scope_;
  OwnStorageSectionState state_;
  std::array<Glib::RefPtr<Gtk::EntryBuffer>, 11> buffers_;
  Glib::RefPtr<Gtk::TextBuffer> privateKey_;
  int fieldsVersion_ = -1;
  Gtk::Widget* content_ = nullptr;
  Gtk::Widget* insecureWarning_ = nullptr;
  DeferredRebuild rebuild_{[this] { rebuild(); }};
  // The entries' edits of the form shown now; cut before its widgets go.
  std::vector<sigc::connection> fieldEdits_;
  sigc::connection stateChanged_;
  sigc::connection localeChanged_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
