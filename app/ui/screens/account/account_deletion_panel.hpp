#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>

#include <functional>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "core/local_time.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "models/account/account_deletion_status.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex {
class AccountDeletionProvider;
class AuthProvider;
}  // namespace lumarex

namespace lumarex::ui {

class AppTextField;
class BaseButton;
class GlassPanel;

// What the deletion panel needs of the app. The holders must outlive it.
struct AccountDeletionPanelServices {
  NavigatorKey key;
  AuthProvider& auth;
  AccountDeletionProvider& deletion;
  // Whether the desktop asks for 24-hour times; none: the locale's form.
  // Unset: the desktop's setting.
  std::function<std::optional<bool>()> use24HourClock;
};

// The account's deletion: asking for it (after a question; the service mails
// a code), entering the code, and keeping the account while the deletion
// waits. Shows nothing while no one is signed in; fetches the status once
// it is first shown signed in. Follows the deletion state and the session.
// Widgets: "account-deletion-panel" (this), "account-deletion-start",
// "account-deletion-code", "account-deletion-code-error",
// "account-deletion-confirm", "account-deletion-resend",
// "account-deletion-cancel", "account-deletion-keep",
// "account-deletion-scheduled-body", "account-deletion-error"; the question:
// "account-deletion-dialog", "account-deletion-dialog-dismiss",
// "account-deletion-dialog-confirm".
class AccountDeletionPanel : public Gtk::Box {
 public:
  AccountDeletionPanel(AccountDeletionPanelServices services, LocaleScope& scope);
  ~AccountDeletionPanel() override;

  // The field's text, as typed.
  std::string code() const;

 private:
  Task<void> loadAfterFrame();
  Task<void> start();
  Task<void> sendCode();
  Task<void> confirm();
  Task<void> callOff();
  void update();
  void showMessageText(const std::string& text);
  std::string dateTime(localtime::Moment moment) const;

  AccountDeletionPanelServices services_;
  LocaleScope& scope_;
  Glib::RefPtr<Gtk::EntryBuffer> code_ = Gtk::EntryBuffer::create();
  bool loadRequested_ = false;

  GlassPanel* frame_ = nullptr;
  Gtk::Box* noneBlock_ = nullptr;
  Gtk::Box* pendingBlock_ = nullptr;
  Gtk::Box* scheduledBlock_ = nullptr;
  Gtk::Label* pendingBody_ = nullptr;
  Gtk::Label* scheduledBody_ = nullptr;
  Gtk::Label* codeError_ = nullptr;
  Gtk::Label* error_ = nullptr;
  AppTextField* codeField_ = nullptr;
  BaseButton* start_ = nullptr;
  BaseButton* confirm_ = nullptr;
  BaseButton* resend_ = nullptr;
  BaseButton* cancel_ = nullptr;
  BaseButton* keep_ = nullptr;
  sigc::connection deletionChanged_;
  sigc::connection authChanged_;
  sigc::connection localeChanged_;
  sigc::connection codeChanged_;
  sigc::connection codeInsert_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
