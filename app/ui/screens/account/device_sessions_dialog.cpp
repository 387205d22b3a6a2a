/*
 * Shows the signed-in devices in a dialog, signs single ones out and ends the local session when
 * that is called for. The content loads the list once it is mapped, and rebuild draws the rows
 * anew from list_, failed_ and signingOut_ after each change. A sign-out that ends this device's
 * session does not touch the provider from inside the dialog: it leaves a SessionEnd in a value
 * shared with show and closes. show then calls the provider after the dialog has gone.
 */
#include "ui/screens/account/device_sessions_dialog.hpp"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "core/async.hpp"
#include "core/generation.hpp"
#include "core/log.hpp"
#include "core/task_scope.hpp"
#include "providers/auth_provider.hpp"
#include "services/account/device_session_repository.hpp"
#include "themes/theme_css.hpp"
#include "ui/features/album_dialogs/album_dialog_parts.hpp"
#include "ui/screens/account/device_session_row.hpp"
#include "ui/screens/account/dialog_scroll.hpp"
#include "ui/screens/account/logout_confirmation_dialog.hpp"
#include "ui/screens/account/two_factor/sensitive_view.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/dialogs.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/base_dialog.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

constexpr int kContentWidth = 420;
// Narrow windows get a narrower list; names ellipsize.
constexpr int kMinimumContentWidth = 280;

// How this device's session is to end once the dialog has closed.
struct SessionEnd {
  // The user signed this device out: the library goes or stays as asked.
  bool byUser = false;
  // This and the next flag come from the answer to the sign-out question and are read only when
  // byUser is true.
  bool keepLocalMedia = false;
  bool localOnlyMedia = false;
};

// The dialog's client of its own, made when first needed; a request still
// running holds it until it ends.
struct OwnClient {
  // client is declared before repository, so it is built first and destroyed last; the repository
  // is made from client->api and needs that order.
  explicit OwnClient(std::unique_ptr<OwnedApiClient> made) : client(std::move(made)), repository(client->api) {}
  std::unique_ptr<OwnedApiClient> client;
  DeviceSessionRepository repository;
};

// The list, its loading and failure states, and the sign-out of a device.
class DevicesContent : public Gtk::Box {
 public:
  DevicesContent(LocaleScope& scope, NavigatorKey key, DialogCloser close, const DeviceSessionsServices& services,
                 std::shared_ptr<std::optional<SessionEnd>> ending)
      : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 0),
        scope_(scope),
        key_(std::move(key)),
        close_(close),
        auth_(services.auth),
        makeClient_(services.makeOwnApiClient),
        countLocalOnly_(services.countLocalOnlyMedia),
        ending_(std::move(ending)) {
    set_name("devices-content");
    get_style_context()->add_class(css_class::dialogContent);
    pack_start(scroll_, true, true);
    closeButton_ = Gtk::manage(new BaseButton(
        scope_, [this] { return texts().closeAction(); }, BaseButtonTone::secondary,
        [this] { close_(RouteResult()); }));
    closeButton_->set_name("devices-close");
    rebuild();
    show_all();
    // The first load waits for the dialog to be on screen.
    signal_map().connect([this] {
      // A widget can be mapped more than once; the flag keeps a later map from starting another
      // first load.
      if (loadStarted_) return;
      loadStarted_ = true;
      tasks_.start(load(), "Loading the signed-in devices failed");
    });
  }

  ~DevicesContent() override {
    life_.revoke();
    // A request still running ends now; its answer finds the dialog gone.
    if (own_) own_->client->http.close();
  }

  std::vector<Gtk::Widget*> actions() { return {closeButton_}; }
  const AppLocalizations& texts() const { return catalogueOf(scope_); }

 protected:
  // The constants are floors, not fixed sizes: a natural width of 300 becomes 420, while 500 stays
  // 500.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
    minimum = std::max(minimum, kMinimumContentWidth);
    natural = std::max(natural, kContentWidth);
  }

 private:
  std::optional<std::string> sessionToken() const {
    const auto& token = auth_.token();
    if (!token || token->empty()) return std::nullopt;
    return token;
  }

  // When the factory is missing or returns null, own_ stays empty, the caller gives up and the
  // next call tries again.
  std::shared_ptr<OwnClient> ownClient() {
    if (!own_ && makeClient_) {
      if (auto made = makeClient_()) own_ = std::make_shared<OwnClient>(std::move(made));
    }
    return own_;
  }

  // The local shared pointer keeps the client alive across the await, even when the content lets
  // go of it. list_ is assigned only on success, so a failed reload leaves the earlier rows in
  // place; the failure text shows only while no list has arrived.
  Task<void> load() {
    const auto token = sessionToken();
    if (!token) co_return;
    auto own = ownClient();
    if (!own) co_return;
    std::exception_ptr failure;
    try {
      list_ = co_await own->repository.fetchDevices(*token);
    } catch (...) {
      failure = std::current_exception();
    }
    failed_ = failure != nullptr;
    if (failure) log::failure("Loading the signed-in devices failed", failure);
    rebuild();
  }

  // Runs one sign-out: the question if it is this device, the request, then either the end of the
  // dialog or a fresh list. A dismissed question returns before anything has changed on screen or
  // at the service.
  Task<void> signOut(DeviceSession device) {
    if (signingOut_) co_return;
    const auto token = sessionToken();
    if (!token) co_return;
    SessionEnd end;
    if (device.current) {
      // A missing counter gives 0, while a counter that could not count gives none; the question
      // receives that difference.
      const std::optional<std::int64_t> count = countLocalOnly_ ? co_await countLocalOnly_() : 0;
      const auto choice = co_await showLogoutConfirmationDialog(key_, count);
      if (!choice) co_return;
      end = SessionEnd{
          .byUser = true, .keepLocalMedia = choice->keepLocalMedia, .localOnlyMedia = choice->localOnlyMedia};
    }
    auto own = ownClient();
    if (!own) co_return;
    // Set before the rebuild, which then gives this device's row a spinner in place of its button.
    signingOut_ = device.id;
    rebuild();
    std::exception_ptr failure;
    bool endedHere = false;
    try {
      endedHere = co_await own->repository.signOutDevice(*token, device.id);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      log::failure("Signing a device out failed", failure);
      failed_ = true;
      signingOut_.reset();
      rebuild();
      co_return;
    }
    if (endedHere) {
      // Another device's row may turn out to be this device (the list was
      // old): then the service ended this session, not the user, and the
      // library stays.
      *ending_ = device.current ? end : SessionEnd{};
      // ending_ is filled before closing, because show reads it once the dialog has gone. Nothing
      // of this object is used after the close.
      close_(RouteResult());
      co_return;
    }
    signingOut_.reset();
    rebuild();
    // The list is read again for as long as the dialog stays.
    tasks_.start(load(), "Loading the signed-in devices failed");
  }

  // From the next loop step: the sign-out rebuilds the rows, the pressed
  // button among them.
  void startSignOut(DeviceSession device) {
    // The content may be gone when the idle step comes, so the life token is tested before any
    // member is touched.
    Glib::signal_idle().connect_once([this, alive = life_.token(), device] {
      if (!alive) return;
      tasks_.start(signOut(device), "Signing a device out failed");
    });
  }

  void rebuild() {
    // Focus inside a row that goes stays with that device's new row, or
    // moves to the close button, so that the keys still reach the dialog.
    std::optional<std::int64_t> focused;
    // During the constructor the content is in no window yet, so nothing counts as focused and no
    // focus is moved.
    auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
    Gtk::Widget* focus = window != nullptr ? window->get_focus() : nullptr;
    for (Gtk::Widget* child : scroll_.column().get_children()) {
      auto* row = dynamic_cast<DeviceSessionRow*>(child);
      // The id is noted before the row is removed, since a managed row goes away with its removal.
      if (row != nullptr && focus != nullptr && (focus == row || focus->is_ancestor(*row))) focused = row->deviceId();
      scroll_.column().remove(*child);
    }
    // No list and an empty list differ: the first is still loading or has failed, the second is
    // the service's answer.
    if (!list_) {
      if (failed_) {
        auto* text = makeDialogText("devices-failure");
        bindLabel(scope_, *text, [this] { return texts().authGenericError(); });
        scroll_.column().pack_start(*text, false, false);
      } else {
        auto* spinner = Gtk::manage(new Gtk::Spinner());
        spinner->set_name("devices-loading");
        spinner->set_size_request(24, 24);
        spinner->set_halign(Gtk::ALIGN_CENTER);
        spinner->set_margin_top(16);
        spinner->set_margin_bottom(16);
        spinner->start();
        scroll_.column().pack_start(*spinner, false, false);
      }
    } else if (list_->empty()) {
      auto* text = makeDialogText("devices-empty");
      bindLabel(scope_, *text, [this] { return texts().devicesEmpty(); });
      scroll_.column().pack_start(*text, false, false);
    } else {
      for (const DeviceSession& device : *list_) {
        // An empty signingOut_ equals no id, so no row gets the spinner then. The callback copies
        // the device, because list_ may be replaced before the press.
        auto* row = Gtk::manage(
            new DeviceSessionRow(scope_, device, signingOut_ == device.id, [this, device] { startSignOut(device); }));
        scroll_.column().pack_start(*row, false, false);
      }
    }
    scroll_.column().show_all();
    if (!focused) return;
    for (Gtk::Widget* child : scroll_.column().get_children()) {
      auto* row = dynamic_cast<DeviceSessionRow*>(child);
      // focusSignOut refuses on a row with a spinner: after a press on the button of device 7, its
      // new row has no button and the focus goes to the close button.
      if (row != nullptr && row->deviceId() == *focused && row->focusSignOut()) return;
    }
    closeButton_->grab_focus();
  }

  LocaleScope& scope_;
  NavigatorKey key_;
  DialogCloser close_;
  AuthProvider& auth_;
  ApiClientFactory makeClient_;
  std::function<Task<std::optional<std::int64_t>>()> countLocalOnly_;
  // Shared with show, which reads it after this content is gone.
  std::shared_ptr<std::optional<SessionEnd>> ending_;
  std::shared_ptr<OwnClient> own_;
  std::optional<std::vector<DeviceSession>> list_;
  bool failed_ = false;
  std::optional<std::int64_t> signingOut_;
  bool loadStarted_ = false;
  DialogScroll scroll_{4};
  BaseButton* closeButton_ = nullptr;
  LifeGuard life_;
  TaskScope tasks_;
};

// The app's dialog frame, wide enough for the list.
class DevicesDialogFrame : public BaseDialog {
 public:
  using BaseDialog::BaseDialog;

 protected:
  // Calling Gtk::Box directly passes over any width BaseDialog would set, so the width floors of
  // the content decide.
  void get_preferred_width_vfunc(int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_width_vfunc(minimum, natural);
  }
  void get_preferred_height_for_width_vfunc(int width, int& minimum, int& natural) const override {
    Gtk::Box::get_preferred_height_for_width_vfunc(width, minimum, natural);
  }
};

}  // namespace

Task<void> DeviceSessionsDialog::show(NavigatorKey key, DeviceSessionsServices services) {
  Navigator* navigator = key.navigator();
  if (navigator == nullptr) co_return;
  auto ending = std::make_shared<std::optional<SessionEnd>>();
  AuthProvider& auth = services.auth;
  co_await showDialog(key, [navigator, services, ending](Route& route) -> std::unique_ptr<Gtk::Widget> {
    LocaleScope& scope = navigator->root().localeScope();
    auto* content =
        Gtk::manage(new DevicesContent(scope, navigator->key(), DialogCloser{navigator, &route}, services, ending));
    auto dialog = std::make_unique<DevicesDialogFrame>(
        navigator->key(), scope, [content] { return content->texts().devicesAction(); }, *content, content->actions());
    dialog->set_name("DeviceSessionsDialog");
    return dialog;
  });
  // Still empty when the dialog was just closed, or when the sign-outs made in it left this
  // session alone.
  if (!*ending) co_return;
  const SessionEnd end = **ending;
  if (end.byUser) {
    co_await auth.logout(end.keepLocalMedia, end.localOnlyMedia);
  } else {
    co_await auth.sessionEndedByService();
  }
}

}  // namespace lumarex::ui
