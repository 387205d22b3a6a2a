// The account deletion panel against the loopback service: the question
// before a code is mailed, the code field and its refused-code mark, the
// message after a confirmation following the state the service answered,
// and a sign-out while a deletion waits. Every state in every look, in a
// wide and a narrow host.
#include "ui/screens/account/account_deletion_panel.hpp"

#include <gdk/gdkkeysyms.h>
#include <gtkmm/label.h>

#include <nlohmann/json.hpp>

#include "l10n/app_locale.hpp"
#include "l10n/app_localizations.hpp"
#include "providers/account_deletion_provider.hpp"
#include "screen_logic/format/date_time_format.hpp"
#include "ui/screens/account/security_fixture.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/max_width_box.hpp"

namespace lumarex::testing {
namespace {

using test_service::dataReply;
using State = AccountDeletionState;

// Drives the deletion panel with clicks and key presses and compares three things: the widgets on
// screen, the requests in the service's log and the text of the message bar. The fixture builds a
// repository and a provider on the base fixture's api and auth, and showPanel hands a provider to
// a new panel. Tests that need the code field go through askForCode, which leaves the panel
// waiting for a code. ConfirmationMessage works differently: it uses its own provider over a
// scripted api, so that the test decides which state the confirmation answers with.
class AccountDeletionPanelTest : public SecurityFixture {
 protected:
  void SetUp() override {
    // The base has to run first, because api and auth, which the next lines dereference, come from
    // it.
    SecurityFixture::SetUp();
    repository = std::make_unique<AccountRepository>(*api);
    deletion = std::make_unique<AccountDeletionProvider>(*repository, *auth);
    // Both the panel's callback and dateOf read this flag, so the expected and the shown dates use
    // the same clock style.
    use24 = true;
  }
  void TearDown() override {
    // The provider is dropped only after the base teardown, since the panel of the shown page was
    // built on it.
    SecurityFixture::TearDown();
    deletion.reset();
  }

  // The panel filling a host column `width` wide.
  void showPanel(AccountDeletionProvider& holder, int width = 600) {
    // The holder is captured by reference because the test goes on reading the same provider's
    // status; the width is copied, so the builder doesn't depend on this call's parameter.
    showPage([this, &holder, width](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      auto column = std::make_unique<ui::MaxWidthBox>(width);
      // The size request sets the least width, and the start alignment below keeps the window from
      // stretching the column, so a width of 360 is really laid out as a narrow host.
      column->set_size_request(width, -1);
      column->set_halign(Gtk::ALIGN_START);
      column->set_valign(Gtk::ALIGN_START);
      column->set_margin_start(24);
      column->set_margin_top(24);
      // A managed widget belongs to the container it is packed into, so the raw pointer needs no
      // delete.
      auto* panel = Gtk::manage(new ui::AccountDeletionPanel(
          ui::AccountDeletionPanelServices{key_, *auth, holder, [this] { return use24; }}, root_->localeScope()));
      column->pack_start(*panel, false, false);
      column->show_all();
      return column;
    });
  }
  const AppLocalizations& en() { return lookupAppLocalizations("en"); }
  // An empty string stands for no message at all, which lets tests compare against "" when nothing
  // may be said.
  std::string snackText() {
    const auto* current = root_->messages().current();
    return current ? current->text : std::string();
  }
  // Being found by name is not enough: the widget and its parents must be visible and it must be
  // mapped. A panel that exists but is hidden therefore counts as not shown.
  bool shows(const std::string& name) {
    Gtk::Widget* widget = find(name);
    return widget != nullptr && widget->is_visible() && widget->get_mapped();
  }
  // Reads the code from the service's record of mails instead of the screen. It is empty when no
  // deletion mail went to the address.
  std::string mailedCode() {
    const auto mail = service->state().lastMail(kEmail, "account_deletion");
    return mail ? mail->code : std::string();
  }
  // The lookup result is dereferenced unchecked, so call this only once the field exists, for
  // instance after askForCode.
  Gtk::Entry& codeEntry() { return *entry("account-deletion-code"); }
  // Focuses the field with the caret at the end (focusing selects all).
  void editAtEnd(Gtk::Entry& field) {
    // Focus comes first: the selection it makes would otherwise still be there when the next key
    // arrives, and that key would replace the whole text.
    field.grab_focus();
    field.set_position(-1);
    flush();
  }
  // Empties the field without key events, so that a second code can be typed into a blank field
  // after a refused one.
  void clearCode() {
    codeEntry().set_text("");
    flush();
  }
  // Asks for deletion through the question.
  void askForCode() {
    // Needs the panel in the state with the start button. A failed ASSERT in here returns from
    // this helper only; the calling test carries on with its next line.
    clickNamed("account-deletion-start");
    ASSERT_NE(wait<Gtk::Widget>("account-deletion-dialog"), nullptr);
    clickNamed("account-deletion-dialog-confirm");
    ASSERT_TRUE(pumpUntil([&] { return shows("account-deletion-code"); }));
  }
  // The year is taken in local time, as a moment near New Year can fall into another year than in
  // UTC. Expected texts thus follow the time zone of the machine running the test.
  std::string dateOf(localtime::Moment moment) {
    return formatDateTime(mediaDateContextFor(AppLocale::parse("en"), localtime::toLocal(moment).year, use24), moment);
  }

  // Declared before the provider that is built on it, so it is also destroyed after it.
  std::unique_ptr<AccountRepository> repository;
  std::unique_ptr<AccountDeletionProvider> deletion;
};

TEST_F(AccountDeletionPanelTest, ACodeIsMailedOnlyAfterTheQuestionIsConfirmed) {
  signIn();
  showPanel(*deletion);
  // A logged request alone doesn't prove that the answer has been taken in, hence the second
  // condition on the status.
  ASSERT_TRUE(pumpUntil([&] { return count("GET /account/deletion") == 1 && deletion->status(); }));
  ASSERT_TRUE(pumpUntil([&] { return shows("account-deletion-start"); }));
  EXPECT_FALSE(shows("account-deletion-code"));
  checkLooks("account-deletion-none");

  clickNamed("account-deletion-start");
  ASSERT_NE(wait<Gtk::Widget>("account-deletion-dialog"), nullptr);
  auto* body = wait<Gtk::Label>("account-deletion-dialog-body");
  EXPECT_EQ(body->get_text(), en().accountDeletionDialogBody(7));
  checkLooks("account-deletion-question");
  clickNamed("account-deletion-dialog-dismiss");
  ASSERT_TRUE(pumpUntil([&] { return find("account-deletion-dialog") == nullptr; }));
  // The absence of a request can't be waited for, so a fixed pause gives a wrongly sent one time
  // to reach the log.
  pumpFor(100ms);
  EXPECT_EQ(count("POST /account/deletion"), 0u);

  askForCode();
  // One in total, which also shows that the dismissed question before it added none.
  EXPECT_EQ(count("POST /account/deletion"), 1u);
  ASSERT_TRUE(pumpUntil([&] { return snackText() == en().accountDeletionCodeSentMessage(); })) << snackText();
  EXPECT_EQ(wait<Gtk::Label>("account-deletion-pending-body")->get_text(), en().accountDeletionPendingBody(kEmail, 7));
  EXPECT_FALSE(shows("account-deletion-start"));
  // The field is still blank here, so there is nothing to confirm yet.
  EXPECT_FALSE(find("account-deletion-confirm")->is_sensitive());
  checkLooks("account-deletion-pending");
}

TEST_F(AccountDeletionPanelTest, TheCodeFieldTakesSixDigitsAndABlankOneSendsNothing) {
  signIn();
  showPanel(*deletion);
  askForCode();
  Gtk::Entry& field = codeEntry();
  field.grab_focus();
  flush();
  // Letters and spaces do not go in; Enter on an empty field sends nothing.
  for (const guint keyval : {GDK_KEY_space, GDK_KEY_a, GDK_KEY_space, GDK_KEY_Z}) key(keyval);
  pumpFor(50ms);
  EXPECT_EQ(field.get_text(), "");
  key(GDK_KEY_Return);
  pumpFor(100ms);
  EXPECT_FALSE(find("account-deletion-confirm")->is_sensitive());

  // Pasted text keeps only its digits; a seventh digit is refused.
  field.set_text("");
  int position = 0;
  // The length 7 counts both spaces and the dash. Of these characters the four digits stay, giving
  // "1234".
  field.insert_text(" 12-34 ", 7, position);
  EXPECT_EQ(field.get_text(), "1234");
  editAtEnd(field);
  // With "1234" in place, 5 and 6 fill the field to six digits and 7 finds no room.
  for (const guint keyval : {GDK_KEY_5, GDK_KEY_6, GDK_KEY_7}) key(keyval);
  pumpFor(50ms);
  EXPECT_EQ(field.get_text(), "123456");
  // Covers Enter on the blank field as well as the sixth digit: a full code is not sent by itself.
  EXPECT_EQ(count("POST /account/deletion/confirm"), 0u);
}

TEST_F(AccountDeletionPanelTest, TheRefusedCodeMarkFollowsTheTypedText) {
  signIn();
  showPanel(*deletion);
  askForCode();
  Gtk::Entry& field = codeEntry();
  type(field, "000000");
  clickNamed("account-deletion-confirm");
  // The provider is also idle before the click takes effect, so the count is what shows that the
  // confirmation was really sent; the busy check then waits for its end.
  ASSERT_TRUE(pumpUntil([&] { return count("POST /account/deletion/confirm") == 1 && !deletion->busy(); }));
  ASSERT_TRUE(pumpUntil([&] { return shows("account-deletion-code-error"); }));
  auto* error = wait<Gtk::Label>("account-deletion-error");
  EXPECT_EQ(error->get_text(), "The code is invalid or has expired.");
  EXPECT_EQ(wait<Gtk::Label>("account-deletion-code-error")->get_text(), en().accountDeletionInvalidCodeMessage());
  // A failed confirmation shows no message of its own.
  EXPECT_EQ(snackText().find("deletion on"), std::string::npos);
  checkLooks("account-deletion-refused");

  struct Step {
    guint keyval;
    bool marked;
  };
  // Off as soon as the text differs, on again once it is the refused code.
  editAtEnd(field);
  // The text runs from "000000" to "00000", "000001", "00000" and back to "000000". Only the last
  // equals the refused code, so only there the mark returns.
  for (const Step step : {Step{GDK_KEY_BackSpace, false}, Step{GDK_KEY_1, false}, Step{GDK_KEY_BackSpace, false},
                          Step{GDK_KEY_0, true}}) {
    key(step.keyval);
    ASSERT_TRUE(pumpUntil([&] { return shows("account-deletion-code-error") == step.marked; }))
        << "after " << gdk_keyval_name(step.keyval) << ": " << field.get_text();
  }
  // Comparing addresses shows that the panel did not rebuild the entry, which would have cost it
  // the focus and the caret.
  EXPECT_TRUE(&codeEntry() == &field) << "the field keeps its place while typing";
  EXPECT_TRUE(field.has_focus());
}

TEST_F(AccountDeletionPanelTest, AConfirmationShowsTheScheduledDateUntilTheAccountIsKept) {
  signIn();
  showPanel(*deletion);
  askForCode();
  type(codeEntry(), mailedCode());
  clickNamed("account-deletion-confirm");
  ASSERT_TRUE(pumpUntil([&] { return shows("account-deletion-keep"); }));
  // Stops the test before the next line dereferences a missing status or date.
  ASSERT_TRUE(deletion->status() && deletion->status()->scheduledFor);
  const std::string date = dateOf(*deletion->status()->scheduledFor);
  EXPECT_EQ(snackText(), en().accountDeletionScheduledMessage(date));
  EXPECT_EQ(wait<Gtk::Label>("account-deletion-scheduled-body")->get_text(), en().accountDeletionScheduledBody(date));
  EXPECT_FALSE(shows("account-deletion-code"));
  checkLooks("account-deletion-scheduled");

  clickNamed("account-deletion-keep");
  ASSERT_TRUE(pumpUntil([&] { return shows("account-deletion-start"); }));
  EXPECT_EQ(count("DELETE /account/deletion"), 1u);
  EXPECT_EQ(snackText(), en().accountDeletionCancelledMessage());
}

// One scripted answer and the message it must lead to. With a date set, the expected text is
// computed from the date and `message` is never called, so it may stay empty.
struct AnswerCase {
  const char* name;
  const char* status;
  const char* scheduledFor;  // null: absent
  // The message after the confirmation; empty: none.
  std::function<std::string(const AppLocalizations&)> message;
};

// GoogleTest finds this overload by the argument's type and prints the case name in place of the
// raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) {
  *out << c.name;
}

class ConfirmationMessage : public AccountDeletionPanelTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ConfirmationMessage, FollowsTheStateAnswered) {
  const AnswerCase& c = GetParam();
  signIn();
  AccountRepository scriptedRepository(*scriptedApi);
  AccountDeletionProvider scripted(scriptedRepository, *auth);
  // Must be scripted before the panel is shown, because showing it loads the status. The pending
  // state brings up the code field without the question.
  script(dataReply(nlohmann::ordered_json{{"status", "pending_confirmation"}}));
  showPanel(scripted);
  ASSERT_TRUE(pumpUntil([&] { return shows("account-deletion-code"); }));

  nlohmann::ordered_json answer{{"status", c.status}};
  if (c.scheduledFor != nullptr) answer["scheduledFor"] = c.scheduledFor;
  // Scripted only once the code field is up: by then the load has used the first answer, and this
  // one is left for the confirmation.
  script(dataReply(answer));
  type(codeEntry(), "123456");
  clickNamed("account-deletion-confirm");
  ASSERT_TRUE(pumpUntil([&] { return count("POST /script/api/account/deletion/confirm") == 1 && !scripted.busy(); }));
  // The date case has an empty std::function, and calling that would throw, so the date is tested
  // first.
  const std::string expected = c.scheduledFor != nullptr
                                   ? en().accountDeletionScheduledMessage(dateOf(*localtime::parse(c.scheduledFor)))
                                   : c.message(en());
  // When silence is expected there is no event to wait for, only a fixed time in which a stray
  // message could appear. Otherwise the wait ends at the first text, and the comparison below
  // judges it.
  if (expected.empty()) {
    pumpFor(200ms);
  } else {
    pumpUntil([&] { return !snackText().empty(); });
  }
  EXPECT_EQ(snackText(), expected);
}

INSTANTIATE_TEST_SUITE_P(Answers, ConfirmationMessage,
                         ::testing::Values(AnswerCase{"scheduledWithDate", "scheduled", "2030-05-06T07:08:00Z", {}},
                                           AnswerCase{"scheduledWithoutDate", "scheduled", nullptr,
                                                      [](const AppLocalizations& t) {
                                                        // Without a date the dated sentence can't be filled
                                                        // in, so the plain title is expected.
                                                        return std::string(t.accountDeletionScheduledTitle());
                                                      }},
                                           AnswerCase{"none", "none", nullptr,
                                                      [](const AppLocalizations& t) {
                                                        return std::string(t.accountDeletionCancelledMessage());
                                                      }},
                                           AnswerCase{"stillPending", "pending_confirmation", nullptr,
                                                      [](const AppLocalizations&) { return std::string(); }}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountDeletionPanelTest, SigningOutClearsTheStatusAndTheNextSessionLoadsAfresh) {
  signIn();
  showPanel(*deletion);
  askForCode();
  type(codeEntry(), "000000");
  clickNamed("account-deletion-confirm");
  ASSERT_TRUE(pumpUntil([&] { return shows("account-deletion-error"); }));

  runUntilComplete(auth->logout(/*keepLocalLibrary=*/true));
  ASSERT_TRUE(pumpUntil([&] { return !shows("account-deletion-panel"); }));
  EXPECT_FALSE(deletion->status());
  EXPECT_FALSE(deletion->error());
  EXPECT_FALSE(deletion->failedCode());

  // The first session's load is already in the log; clearing it makes a count of 1 mean the new
  // session's own load.
  service->log().clear();
  signIn();
  ASSERT_TRUE(pumpUntil([&] { return count("GET /account/deletion") == 1 && deletion->status(); }));
  // The service still holds the pending deletion, so the code field returns without the question,
  // but the refused code of the old session must not.
  ASSERT_TRUE(pumpUntil([&] { return shows("account-deletion-code"); }));
  EXPECT_FALSE(shows("account-deletion-error"));
  EXPECT_FALSE(shows("account-deletion-code-error"));
}

TEST_F(AccountDeletionPanelTest, SignedOutThePanelShowsNothingAndAsksNothing) {
  showPanel(*deletion);
  pumpFor(200ms);
  // The panel has to exist, so that the next check fails or passes on its visibility and not on a
  // missing widget.
  ASSERT_NE(find("account-deletion-panel"), nullptr);
  EXPECT_FALSE(shows("account-deletion-panel"));
  EXPECT_TRUE(service->log().entries().empty());
}

TEST_F(AccountDeletionPanelTest, EveryStateFitsANarrowColumn) {
  signIn();
  showPanel(*deletion, 360);
  ASSERT_TRUE(pumpUntil([&] { return shows("account-deletion-start"); }));
  checkLooks("account-deletion-narrow-none");
  askForCode();
  type(codeEntry(), "000000");
  clickNamed("account-deletion-confirm");
  ASSERT_TRUE(pumpUntil([&] { return shows("account-deletion-code-error"); }));
  checkLooks("account-deletion-narrow-refused");
  clearCode();
  // The code mailed before the refusal is used here: one wrong attempt does not use it up.
  type(codeEntry(), mailedCode());
  clickNamed("account-deletion-confirm");
  ASSERT_TRUE(pumpUntil([&] { return shows("account-deletion-keep"); }));
  checkLooks("account-deletion-narrow-scheduled");
}

}  // namespace
}  // namespace lumarex::testing
