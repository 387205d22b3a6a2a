#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "models/account/email_change_status.hpp"
#include "ui/features/settings/deferred_rebuild.hpp"
#include "ui/screens/account/security/security_section_services.hpp"

namespace lumarex {
class EmailChangeRepository;
}

namespace lumarex::ui {

// The account's e-mail address and the state of a change of it: starting a
// change (new address, password, 2-step code), confirming it with the codes
// the service mailed, and calling it off. Talks to the service over a client
// of its own. Service texts, addresses and dates are shown as plain text.
class EmailChangePanel : public Gtk::Box {
 public:
  EmailChangePanel(const SecuritySectionServices& services, LocaleScope& scope);
  ~EmailChangePanel() override;

  const std::optional<EmailChangeStatus>& status() const { return status_; }
  bool busy() const { return busy_; }
  const std::optional<std::string>& error() const { return error_; }

 protected:
  void on_map() override;

 private:
  EmailChangeRepository& repository();
  Task<void> loadAfterFrame();
  Task<void> load();
  Task<bool> runStep(std::function<Task<void>(std::string token)> step);
  Task<void> startChange();
  Task<void> confirm();
  Task<void> callOff();
  std::optional<std::string> liveToken() const;
  void rebuild();

  const SecuritySectionServices& services_;
  LocaleScope& scope_;
  std::unique_ptr<OwnedApiClient> client_;
  std::unique_ptr<EmailChangeRepository> repository_;
  std::optional<EmailChangeStatus> status_;
  bool busy_ = false;
  bool loadStarted_ = false;
  std::optional<std::string> error_;
  Glib::RefPtr<Gtk::EntryBuffer> code_ = Gtk::EntryBuffer::create();
  Glib::RefPtr<Gtk::EntryBuffer> oldCode_ = Gtk::EntryBuffer::create();

  Gtk::Label* current_ = nullptr;
  Gtk::ProgressBar progress_;
  Gtk::Label* errorLabel_ = nullptr;
  Gtk::Box* block_ = nullptr;
  DeferredRebuild rebuild_;
  sigc::connection authChanged_;
  sigc::connection localeChanged_;
  sigc::connection pulse_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
