#pragma once

#include <gtkmm/box.h>
#include <gtkmm/progressbar.h>

#include <memory>

#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "ui/features/settings/deferred_rebuild.hpp"
#include "ui/screens/account/security/security_section_services.hpp"

namespace lumarex::ui {

class AppLockSettingsBlock;
class EmailChangePanel;

// The security category of the settings: the app lock, and for a signed-in
// account its 2-step verification and its e-mail address. Fetches the 2-step
// status each time it is shown; rebuilds when the session, the 2-step state
// or the language changes.
class SecuritySettingsSection : public Gtk::Box {
 public:
  SecuritySettingsSection(SecuritySectionServices services, LocaleScope& scope);
  ~SecuritySettingsSection() override;

  AppLockSettingsBlock* appLockBlock() const { return appLock_.get(); }
  EmailChangePanel* emailPanel() const { return email_.get(); }

 protected:
  void on_map() override;

 private:
  Task<void> loadAfterFrame();
  void rebuild();
  Gtk::Widget* twoStepGroup();
  Gtk::Widget* twoStepDetails();

  SecuritySectionServices services_;
  LocaleScope& scope_;
  std::unique_ptr<AppLockSettingsBlock> appLock_;
  Gtk::Box twoStepSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Widget* twoStep_ = nullptr;
  std::unique_ptr<EmailChangePanel> email_;
  Gtk::Box noteSlot_{Gtk::ORIENTATION_VERTICAL, 0};
  Gtk::Widget* note_ = nullptr;
  bool loadStarted_ = false;
  DeferredRebuild rebuild_;
  sigc::connection authChanged_;
  sigc::connection twoFactorChanged_;
  sigc::connection localeChanged_;
  sigc::connection pulse_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
