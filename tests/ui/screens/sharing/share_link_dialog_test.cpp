// The share link dialog on a real app root over the loopback service: the
// password and lifetime rules as sent, the copy after a create, locked,
// foreign and inactive links, unlocking, and the confirmation before a link
// stops working.
#include "ui/screens/sharing/share_link/share_link_dialog.hpp"

#include <gtkmm/button.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "core/local_time.hpp"
#include "l10n/app_localizations.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "service/public_album_state.hpp"
#include "service/sync_state.hpp"
#include "services/api/api_exception.hpp"
#include "services/http/web_app_origin.hpp"
#include "services/sharing/album_share_link_repository.hpp"
#include "ui/screens/account/security_fixture.hpp"
#include "ui/screens/sharing/share_link/link_row.hpp"
#include "ui/widgets/base_dropdown.hpp"

namespace lumarex::testing {
namespace {

const AppLocalizations& en() {
  return lookupAppLocalizations("en");
}

// Starts each test signed in, with two albums, trip and party, already in the service. The second
// album lets a test prove that the dialog leaves out links of other albums. The links repository
// acts for the owner behind the dialog's back.
class ShareLinkDialogTest : public SecurityFixture {
 protected:
  void SetUp() override {
    SecurityFixture::SetUp();
    // A fatal failure in the base SetUp leaves only that function, so this one has to stop by
    // itself before it uses a service that may not be up.
    if (HasFatalFailure()) return;
    signIn();
    token = *auth->token();
    service->state().with([](test_service::ServiceData& data) {
      const std::int64_t owner = data.accountByEmail(kEmail)->id;
      for (const auto& [id, title] : {std::pair{"trip", "Trip"}, std::pair{"party", "Party"}}) {
        test_service::SyncAlbumRow row;
        row.clientAlbumId = id;
        row.title = title;
        data.area<test_service::SyncState>().putAlbum(owner, row, data.now());
      }
      return 0;
    });
    // The dialog dates a lifetime from the service's day.
    time.setWallTime(service->state().with([](test_service::ServiceData& data) { return data.now(); }));
    links = std::make_unique<AlbumShareLinkRepository>(makeClient());
  }
  void TearDown() override {
    SecurityFixture::TearDown();
    links.reset();
  }

  // Makes a new client on each call, pointed at the loopback service and given its CA file for the
  // TLS connection.
  std::unique_ptr<OwnedApiClient> makeClient() const {
    return std::make_unique<OwnedApiClient>(endpointOf(*service, service->caFile()));
  }
  // The token is read when the dialog asks for it, not when this is built. The clock is the
  // fixture's own, so a test can work out the exact expiry to expect.
  ui::ShareLinkDialogServices services() {
    return {.sessionToken = [this] { return auth->token(); },
            .makeApiClient = [this] { return makeClient(); },
            .clock = &time};
  }
  // The log is cleared before the dialog opens, so later counts leave out requests made while
  // arranging the test. The wait for one list request means the dialog has asked for its rows
  // before a test goes on. Tests keep the returned flow in a local until they end.
  std::unique_ptr<RunningFlow> showDialog(const std::string& album = "trip") {
    showPage([](ui::Route&) { return makePage("blank"); });
    service->log().clear();
    auto shown = std::make_unique<RunningFlow>(ui::ShareAlbumLinkDialog::show(key_, services(), album));
    EXPECT_NE(wait<Gtk::Widget>("ShareAlbumLinkDialog"), nullptr);
    EXPECT_TRUE(pumpUntil([&] { return count("GET /shares/links") == 1; }));
    return shown;
  }
  // A widget may exist and still be hidden, as an error line can be, so being found is not enough:
  // it must be mapped.
  bool shown(const std::string& name) {
    Gtk::Widget* widget = find(name);
    return widget != nullptr && widget->get_mapped();
  }
  // Waits for the widget to be on screen and laid out, then clicks it.
  void tap(const std::string& name) {
    ASSERT_TRUE(pumpUntil([&] {
      Gtk::Widget* widget = find(name);
      // GTK gives a widget without a layout a size of 1 by 1, so a height above 1 means it has
      // been placed and can take a click.
      return widget != nullptr && widget->get_mapped() && widget->get_allocated_height() > 1 && widget->is_sensitive();
    })) << name;
    waitForFrame();
    // Looked up again, since the widget found before the frame may have been replaced during it.
    click(*find(name));
  }
  // A missing label gives a text that matches no expectation, so the comparison fails with a
  // readable message instead of a null pointer being followed.
  std::string label(const std::string& name) {
    auto* found = wait<Gtk::Label>(name);
    return found ? std::string(found->get_text()) : std::string("<none>");
  }
  // Names come in display order. The result is also empty when there is no list box at all, so an
  // empty answer does not tell the two apart.
  std::vector<std::string> shownRows() {
    std::vector<std::string> names;
    if (auto* list = dynamic_cast<Gtk::Box*>(find("share-link-list"))) {
      for (Gtk::Widget* child : list->get_children()) names.push_back(child->get_name());
    }
    return names;
  }
  // The JSON bodies of the link creations the service received.
  std::vector<nlohmann::json> creations() {
    std::vector<nlohmann::json> bodies;
    for (const auto& request : service->log().calls("POST /shares/links")) {
      bodies.push_back(nlohmann::json::parse(request.body));
    }
    return bodies;
  }

  std::string token;
  std::unique_ptr<AlbumShareLinkRepository> links;
};

TEST_F(ShareLinkDialogTest, PasswordsGoAsTypedOnlyFromSixCharactersOn) {
  auto dialog = showDialog();
  Gtk::Entry* field = entry("share-link-password");
  ASSERT_NE(field, nullptr);
  struct Case {
    const char* typed;
    bool refused;
  };
  // Five characters are refused and none means no password. Two spaces and four letters make six,
  // which passes only if the spaces are counted and kept.
  const Case cases[] = {{"abcde", true}, {"", false}, {"  abcd", false}, {"correct horse", false}};
  // Creations expected so far. A refused case leaves it as it is, so the same number also proves
  // that nothing was sent.
  std::size_t created = 0;
  for (const Case& item : cases) {
    SCOPED_TRACE(item.typed);
    type(*field, item.typed);
    tap("share-link-create");
    if (item.refused) {
      ASSERT_TRUE(pumpUntil([&] { return shown("share-link-password-error"); }));
      EXPECT_EQ(label("share-link-password-error"), en().shareLinkPasswordTooShort(6));
      // A request that should not happen can't be waited for; this gives a wrongly sent one time
      // to reach the log before the count is checked.
      pumpFor(50ms);
      EXPECT_EQ(count("POST /shares/links"), created);
      // The next key clears the error; the text stays as typed.
      type(*field, "f");
      EXPECT_TRUE(pumpUntil([&] { return !shown("share-link-password-error"); }));
      field->set_text("");
      continue;
    }
    ++created;
    ASSERT_TRUE(pumpUntil([&] { return count("POST /shares/links") == created; }));
    // Both parts are needed. With the empty password the field is empty all along, so the info
    // line has to tell that the create is through. In later cases that line may still stand from
    // before, and the emptied field tells.
    ASSERT_TRUE(pumpUntil([&] { return shown("share-link-info") && field->get_text().empty(); }));
    const nlohmann::json body = creations().back();
    if (std::string(item.typed).empty()) {
      // No password means the key is absent, not that it holds an empty text.
      EXPECT_FALSE(body.contains("password")) << body.dump();
    } else {
      EXPECT_EQ(body.value("password", ""), item.typed);
    }
    EXPECT_FALSE(body.contains("expiresAt")) << body.dump();
    // The fallback is true, so a body without the key fails too: the dialog has to send false
    // outright.
    EXPECT_EQ(body.value("allowDownloads", true), false);
  }
  // The service made three links; the list shows them in its order.
  ASSERT_TRUE(pumpUntil([&] { return shownRows().size() == 3; }));
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"share-link-1", "share-link-2", "share-link-3"}));
  // Link 1 came from the empty password and link 2 from the six characters with leading spaces,
  // hence the plain icon and the protected one.
  EXPECT_EQ(dynamic_cast<ui::LinkRow*>(find("share-link-1"))->iconName(), "insert-link-symbolic");
  EXPECT_EQ(dynamic_cast<ui::LinkRow*>(find("share-link-2"))->iconName(), "changes-prevent-symbolic");
}

TEST_F(ShareLinkDialogTest, ThirtyDaysAreCountedInHoursAndTheNewLinkIsCopied) {
  auto dialog = showDialog();
  tap("share-link-expiry");
  auto* expiry = dynamic_cast<ui::DropdownField*>(find("share-link-expiry"));
  ASSERT_NE(expiry, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return expiry->isOpen() && expiry->menuEntries().size() == 5; }));
  // "Never", then 1, 7, 30 and 90 days.
  Gtk::Button* thirty = expiry->menuEntries()[3];
  ASSERT_TRUE(pumpUntil([&] { return thirty->get_mapped() && thirty->get_allocated_height() > 1; }));
  waitForFrame();
  click(*thirty);
  ASSERT_TRUE(pumpUntil([&] { return !expiry->isOpen(); }));
  // Read from the clock the dialog was given, which is why the lifetime can be compared exactly
  // further down.
  const auto before = localtime::fromClock(time.now());
  tap("share-link-create");
  ASSERT_TRUE(pumpUntil([&] { return label("share-link-info") == en().shareLinkCopied(); }));
  const auto bodies = creations();
  ASSERT_EQ(bodies.size(), 1u);
  const auto expires = localtime::parse(bodies[0].value("expiresAt", ""));
  ASSERT_TRUE(expires);
  // The lifetime is 30 times 24, so 720 hours of elapsed time. Counting calendar days instead
  // could be an hour off across a daylight saving change.
  EXPECT_EQ(*expires - before, std::chrono::hours(30 * 24));
  EXPECT_TRUE(bodies[0].value("expiresAt", "").ends_with("Z"));

  // The new link is listed and its public address is on the clipboard.
  ASSERT_TRUE(pumpUntil([&] { return shownRows().size() == 1; }));
  // Asks the service through the test's own client, so the clipboard is compared with the stored
  // link and not with what the dialog believes.
  const auto listed = runUntilComplete(links->fetchLinks(token, "trip"));
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(clipboardText(), listed[0].urlFor(webAppOrigin()));
  EXPECT_TRUE(clipboardText().starts_with("https://"));
  EXPECT_EQ(label("share-link-1-title"), "Not opened yet");
  EXPECT_EQ(label("share-link-1-subtitle"), "Created " + ui::shareLinkDay(*listed[0].createdAt) + " · Stops working " +
                                                ui::shareLinkDay(*listed[0].expiresAt));
  checkLooks("share-link-dialog");
  // A language chosen while the line shows changes it too.
  root_->localeScope().setLocale("de");
  EXPECT_TRUE(pumpUntil([&] { return label("share-link-info") == lookupAppLocalizations("de").shareLinkCopied(); }))
      << label("share-link-info");
  root_->localeScope().setLocale("en");
}

TEST_F(ShareLinkDialogTest, ALockedLinkOpensAgainAndOnlyThisAlbumsActiveLinksShow) {
  // Of these four links two should be listed: the open one and the locked one. The third belongs
  // to the other album and the fourth is revoked.
  const AlbumShareLink open = runUntilComplete(links->createLink("trip", std::nullopt, std::nullopt, token));
  const AlbumShareLink locked = runUntilComplete(links->createLink("trip", std::nullopt, "secret words", token));
  const AlbumShareLink other = runUntilComplete(links->createLink("party", std::nullopt, std::nullopt, token));
  const AlbumShareLink stopped = runUntilComplete(links->createLink("trip", std::nullopt, std::nullopt, token));
  runUntilComplete(links->revokeLink(token, stopped.id));
  // Five wrong passwords from a visitor lock the link.
  AlbumShareLinkRepository visitor(makeClient());
  for (int attempt = 0; attempt < 5; ++attempt) {
    EXPECT_THROW(runUntilComplete(visitor.openSharedAlbum(locked.token, "wrong words")), ApiException);
  }
  // Opened only after the link is locked, so the first list the dialog fetches already carries the
  // lock.
  auto dialog = showDialog();
  const std::string row = "share-link-" + std::to_string(locked.id);
  ASSERT_TRUE(pumpUntil([&] { return shownRows().size() == 2; }));
  EXPECT_EQ(shownRows(), (std::vector<std::string>{"share-link-" + std::to_string(open.id), row}));
  (void)other;
  EXPECT_EQ(dynamic_cast<ui::LinkRow*>(find(row))->iconName(), "action-unavailable-symbolic");
  EXPECT_TRUE(label(row + "-subtitle").starts_with(en().shareLinkPasswordLocked() + " · Created "));
  EXPECT_TRUE(shown(row + "-unlock"));
  EXPECT_EQ(find("share-link-" + std::to_string(open.id) + "-unlock"), nullptr);
  checkLooks("share-link-locked");

  tap(row + "-unlock");
  ASSERT_TRUE(pumpUntil([&] { return label("share-link-info") == en().shareLinkUnlocked(); }));
  // Unlocking goes to the service once. Afterwards the row has the password icon again: the lock
  // is lifted but the password stays.
  EXPECT_EQ(count(("POST /shares/links/" + std::to_string(locked.id) + "/unlock").c_str()), 1u);
  EXPECT_EQ(find(row + "-unlock"), nullptr);
  EXPECT_EQ(dynamic_cast<ui::LinkRow*>(find(row))->iconName(), "changes-prevent-symbolic");

  // Stop sharing asks first: Cancel leaves the link alone.
  const std::string revoke = "DELETE /shares/links/" + std::to_string(locked.id);
  tap(row + "-revoke");
  ASSERT_NE(wait<Gtk::Widget>("share-link-revoke-dialog"), nullptr);
  EXPECT_EQ(label("share-link-revoke-body"), en().shareLinkRevokeConfirmBody());
  tap("share-link-revoke-cancel");
  ASSERT_TRUE(pumpUntil([&] { return find("share-link-revoke-dialog") == nullptr; }));
  // Leaves time for a delete sent in spite of Cancel to show up in the log.
  pumpFor(50ms);
  EXPECT_EQ(count(revoke.c_str()), 0u);
  EXPECT_TRUE(shown(row));
  tap(row + "-revoke");
  tap("share-link-revoke-confirm");
  // The row has to go as well as the request arrive. The open link is then the one row left.
  ASSERT_TRUE(pumpUntil([&] { return count(revoke.c_str()) == 1 && find(row) == nullptr; }));
  EXPECT_EQ(shownRows().size(), 1u);
}

TEST_F(ShareLinkDialogTest, ARefusedCreateShowsTheServicesMessage) {
  // SetUp puts no album under this id, so the list stays empty and the create is refused. The
  // expected text is the service's own wording, and the button must be usable again for another
  // try.
  auto dialog = showDialog("gone");
  tap("share-link-create");
  ASSERT_TRUE(pumpUntil([&] { return shown("share-link-error"); }));
  EXPECT_EQ(label("share-link-error"), "No such album.");
  EXPECT_TRUE(find("share-link-create")->is_sensitive());
  EXPECT_TRUE(shownRows().empty());
}

// Needs no app root, so it is a plain test. A minute before midnight must stay on the same local
// day. Years are padded to four digits, 987 giving 0987, while a fifth digit is kept and not cut.
TEST(ShareLinkDay, WritesTheLocalDateInDigits) {
  const struct {
    localtime::CivilTime civil;
    const char* day;
  } cases[] = {
      {{2025, 3, 9, 23, 59}, "2025-03-09"}, {{987, 12, 31, 0, 0}, "0987-12-31"}, {{12345, 1, 2}, "12345-01-02"}};
  for (const auto& item : cases) EXPECT_EQ(ui::shareLinkDay(localtime::fromLocal(item.civil)), item.day);
}

}  // namespace
}  // namespace lumarex::testing
