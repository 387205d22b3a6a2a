#pragma once

#include <gtkmm/entry.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "core/async.hpp"
#include "core/testing/manual_time.hpp"
#include "engine/testing/fake_host.hpp"
#include "fakes/fake_settings.hpp"
#include "fakes/memory_app_lock_store.hpp"
#include "fakes/memory_preferences_store.hpp"
#include "providers/auth_provider.hpp"
#include "providers/device_app_lock_provider.hpp"
#include "providers/two_factor_provider.hpp"
#include "service/replies.hpp"
#include "service/test_service.hpp"
#include "services/session/preferences_session_token_store.hpp"
#include "support/secret_scan.hpp"
#include "ui/screens/account/security/security_section_services.hpp"
#include "ui/screens/account/two_factor/two_factor_ui_services.hpp"
#include "ui/screens/settings/settings_screen_services.hpp"
#include "ui/support/looks.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/toolkit/toolkit_fixture.hpp"

namespace lumarex::testing {

// The result of a task started now and run by the loop; set when it ends.
template <typename T>
class Running {
 public:
  explicit Running(Task<T> task) { spawn(run(std::move(task), result_), "A test flow failed"); }
  bool done() const { return result_->has_value(); }
  const T& value() const { return **result_; }

 private:
  static Task<void> run(Task<T> task, std::shared_ptr<std::optional<T>> result) {
    result->emplace(co_await std::move(task));
  }
  std::shared_ptr<std::optional<T>> result_ = std::make_shared<std::optional<T>>();
};

// A task without a result started now; `done` once it ended.
class RunningFlow {
 public:
  explicit RunningFlow(Task<void> task) { spawn(run(std::move(task), done_), "A test flow failed"); }
  bool done() const { return *done_; }

 private:
  static Task<void> run(Task<void> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
  }
  std::shared_ptr<bool> done_ = std::make_shared<bool>(false);
};

// The account's security on screen against the loopback service: a real
// session, the 2-step state over the shared client, a lock over a record in
// memory on a manual clock, the desktop clipboard, and the app root. Also a
// second client whose every call gets the scripted answer, for answers the
// service never gives. Every test ends with the secret scan.
class SecurityFixture : public ToolkitTest {
 protected:
  static constexpr const char* kPassword = "correct horse battery";
  static constexpr const char* kEmail = "ana@example.org";

  void SetUp() override;
  void TearDown() override;

  // An account on the service (with the password unless `password` is
  // false), signed in here.
  void signIn(bool password = true, bool twoStep = false);
  // Changes the account on the service.
  void onService(const std::function<void(test_service::Account&)>& change);
  // The answer of the next calls through the scripted client.
  void script(test_service::Reply reply);

  // The app root in the look's language and theme with one page.
  void showPage(ui::RouteBuilder build, const std::string& language = "en");
  ui::TwoFactorUiServices twoStepServices();
  ui::SecuritySectionServices sectionServices();
  // The settings screen's services over `security` (the section's own when
  // none).
  ui::SettingsScreenServices settingsServices(std::optional<ui::SecuritySectionServices> security = std::nullopt) {
    return {.security = security ? *security : sectionServices(), .settings = *settingsStore, .version = {}};
  }
  // A lock turned on with `pin`.
  void enableLock(const std::string& pin = "123456");

  // The layout check and a screenshot in every look; the look in force
  // before is put back.
  void checkLooks(const std::string& label);

  // Runs the loop until nothing of the 2-step state runs.
  bool settle() {
    return pumpUntil([&] { return !twoFactor->busy(); });
  }
  std::string clipboardText();
  // True while a settings section in the window waits to be made again.
  bool rebuildQueued();
  template <typename T>
  T* wait(const std::string& name) {
    T* found = nullptr;
    pumpUntil([&] {
      found = dynamic_cast<T*>(find(name));
      return found != nullptr && found->get_mapped();
    });
    return found;
  }
  Gtk::Entry* entry(const std::string& name) {
    // Rebuilds queued for the next idle step replace widgets.
    pumpFor(30ms);
    return wait<Gtk::Entry>(name);
  }
  void clickNamed(const std::string& name) {
    pumpFor(30ms);
    // A section rebuilt between the press and the release would take the
    // pressed button away: the click waits for queued rebuilds.
    pumpUntil([&] { return !rebuildQueued(); });
    Gtk::Widget* widget = wait<Gtk::Widget>(name);
    ASSERT_NE(widget, nullptr) << name;
    click(*widget);
  }
  // Types `text` into the entry: focus, then the characters as key presses.
  void type(Gtk::Entry& field, const std::string& text);
  std::size_t count(const char* call) { return service->log().count(call); }

  // Serves nothing: the platform calls fall back on the desktop clipboard.
  engine::FakeHost host;
  std::filesystem::path dir;
  std::unique_ptr<test_service::TestService> service;
  std::unique_ptr<SecretScan> scan;
  std::unique_ptr<HttpClient> http;
  std::unique_ptr<ApiClient> api;
  std::unique_ptr<HttpClient> scriptedHttp;
  std::unique_ptr<ApiClient> scriptedApi;
  ManualTime time;
  std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
  std::unique_ptr<PreferencesSessionTokenStore> tokenStore;
  std::unique_ptr<AuthRepository> authRepository;
  std::unique_ptr<AuthProvider> auth;
  std::unique_ptr<TwoFactorRepository> twoFactorRepository;
  std::unique_ptr<TwoFactorProvider> twoFactor;
  std::shared_ptr<AppLockPlatform> platform;
  std::shared_ptr<MemoryAppLockStore> lockStore = std::make_shared<MemoryAppLockStore>();
  std::unique_ptr<DeviceAppLockProvider> lock;
  std::optional<bool> use24;
  std::unique_ptr<ui::ThemeHost> theme;
  FakeSettings settingsStore;

 private:
  struct Script;
  std::shared_ptr<Script> script_;
};

}  // namespace lumarex::testing
