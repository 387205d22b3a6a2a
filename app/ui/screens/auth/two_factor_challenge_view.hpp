#pragma once

#include <gtkmm/box.h>
#include <gtkmm/entrybuffer.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>

#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "services/account/two_factor_repository.hpp"
#include "ui/screens/auth/auth_screen_frame.hpp"
#include "ui/screens/auth/auth_screen_services.hpp"
#include "ui/screens/auth/auth_screen_state.hpp"
#include "ui/widgets/app_text_field.hpp"
#include "ui/widgets/base_button.hpp"

namespace lumarex::ui {

// The second step of a sign-in, "/login/two-factor": a code of the
// authenticator app or a recovery code for the challenge of the sign-in
// answer, or a request that the service take 2-step verification off the
// account. The challenge token lives in this screen only: it is never
// stored or logged, and leaving the screen drops it.
class TwoFactorChallengeView : public Gtk::Box {
 public:
  TwoFactorChallengeView(LocaleScope& scope, AuthScreenServices services, std::string challengeToken);
  ~TwoFactorChallengeView() override;

  AuthScreenState& state() { return state_; }
  // Whether the screen made its own client (for the removal request).
  bool hasOwnClient() const { return own_ != nullptr; }

 private:
  // The removal request goes through a client of the screen's own, outside
  // the session; a request still running holds it until it ends.
  struct OwnClient {
    explicit OwnClient(std::unique_ptr<OwnedApiClient> made) : client(std::move(made)), repository(client->api) {}
    std::unique_ptr<OwnedApiClient> client;
    TwoFactorRepository repository;
  };

  Task<void> submit();
  Task<void> requestRemoval();
  void openLogin();
  std::shared_ptr<OwnClient> ownClient();

  AuthScreenServices services_;
  AuthScreenState state_;
  std::string challengeToken_;
  std::shared_ptr<OwnClient> own_;
  Glib::RefPtr<Gtk::EntryBuffer> code_;
  Gtk::Box form_{Gtk::ORIENTATION_VERTICAL, 12};
  Gtk::Label heading_;
  Gtk::Label subtitle_;
  AppTextField codeField_;
  Gtk::Label hint_;
  BaseButton confirm_;
  BaseButton lost_;
  BaseButton back_;
  AuthScreenFrame frame_;
  // Last: the screen's requests go before anything they touch. The auth
  // provider finishes a second step it was asked for; the removal request
  // ends with the screen's own client.
  TaskScope tasks_;
};

}  // namespace lumarex::ui
