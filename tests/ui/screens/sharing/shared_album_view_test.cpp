// The public album screen on a real app root over the loopback service,
// reached by the start route and by a pushed name: its stages, the
// password prompt, the grid of remote pictures, full screen, and the
// renewal of contents whose picture addresses have aged.
#include "ui/screens/sharing/shared_album/shared_album_view.hpp"

#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include <memory>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "l10n/app_localizations.hpp"
#include "peer/support/service_client_fixture.hpp"
#include "service/fault_table.hpp"
#include "service/public_album_state.hpp"
#include "service/sync_state.hpp"
#include "services/remote_image/remote_image_fetcher.hpp"
#include "services/remote_image/remote_image_loader.hpp"
#include "services/sharing/album_share_link_repository.hpp"
#include "support/picture_routes.hpp"
#include "ui/routes/app_route_table.hpp"
#include "ui/screens/account/security_fixture.hpp"
#include "ui/screens/sharing/shared_album/shared_album_fullscreen.hpp"
#include "ui/screens/sharing/shared_album/shared_album_gallery.hpp"
#include "ui/toolkit/app_root.hpp"
#include "unit/services/remote_image/remote_image_fixtures.hpp"

namespace lumarex::testing {
namespace {

using test_service::FaultKind;
using test_service::InjectedFault;
using Stage = ui::SharedAlbumView::Stage;

const AppLocalizations& en() {
  return lookupAppLocalizations("en");
}

// Holds a signed-in owner with two albums, one of them empty, and the client and picture loader
// that the screen borrows. Tests make a link as the owner, then open it as a visitor through
// startAt or pushTo and follow the view's stage.
class SharedAlbumViewTest : public SecurityFixture {
 protected:
  void SetUp() override {
    SecurityFixture::SetUp();
    // Stops here when the base SetUp failed fatally, since a failed assertion there does not end
    // this function.
    if (HasFatalFailure()) return;
    signIn();
    ownerToken = *auth->token();
    owner = service->state().with([](test_service::ServiceData& data) { return data.accountByEmail(kEmail)->id; });
    addAlbum("trip", "Summer trip");
    addAlbum("empty", "Nothing yet");
    // Three kinds of item: a picture, a video that needs a play sign, and one without bytes that
    // has no preview to show or open.
    addMedia("trip", "sea", "sea.jpg", redJpeg(1200, 900), "image");
    addMedia("trip", "film", "film.mp4", redJpeg(640, 360), "video");
    addMedia("trip", "bare", "bare.jpg", {}, "image");
    owned = std::make_unique<AlbumShareLinkRepository>(makeClient());
    pictures = std::make_unique<HttpClient>(pictureEndpoint(*service));
    fetcher = std::make_unique<RemoteImageFetcher>(*pictures);
    images = std::make_unique<RemoteImageLoader>(*fetcher);
  }
  // The screen holds a bare pointer to images, so the base is torn down first. Then the loader
  // goes before the fetcher it was built on, and the fetcher before its HTTP client.
  void TearDown() override {
    SecurityFixture::TearDown();
    images.reset();
    fetcher.reset();
    pictures.reset();
    owned.reset();
  }

  // Writes straight into the service's state, so no request is made and nothing is added to the
  // log.
  void addAlbum(const char* id, const char* title) {
    service->state().with([&](test_service::ServiceData& data) {
      test_service::SyncAlbumRow row;
      row.clientAlbumId = id;
      row.title = title;
      data.area<test_service::SyncState>().putAlbum(owner, row, data.now());
      return 0;
    });
  }
  // A media item of the album; without bytes it has no picture addresses.
  void addMedia(const char* album, const std::string& id, const std::string& name, const std::string& bytes,
                const char* kind) {
    std::string blob;
    if (!bytes.empty()) {
      blob = "public-" + id + ".jpg";
      // The stream is a temporary that closes at the end of the statement, so the bytes are on
      // disk before the row below names the file.
      std::ofstream(service->blobDir() / blob, std::ios::binary) << bytes;
    }
    service->state().with([&](test_service::ServiceData& data) {
      test_service::SyncMediaRow row;
      row.clientMediaId = id;
      row.clientAlbumId = album;
      row.originalFilename = name;
      row.mediaKind = kind;
      row.blobFile = blob;
      row.sizeBytes = static_cast<std::int64_t>(bytes.size());
      data.area<test_service::SyncState>().putMedia(owner, row, data.now());
      return 0;
    });
  }
  // Creates the link through the real API, without an end date, and returns its public token. The
  // link's id, which unlocking takes, has to be fetched separately.
  std::string link(const char* album, std::optional<std::string> password = std::nullopt) {
    return runUntilComplete(owned->createLink(album, std::nullopt, std::move(password), ownerToken)).token;
  }
  // With a path in under, the client speaks to that path on the same origin instead of to the
  // normal API. The failure cases use this with "/script" to get scripted replies. The origin has
  // to be named as trusted with the CA file for this form of endpoint.
  std::unique_ptr<OwnedApiClient> makeClient(const std::string& under = {}) const {
    if (under.empty()) return std::make_unique<OwnedApiClient>(endpointOf(*service, service->caFile()));
    const auto origin = originOf(service->origin());
    return std::make_unique<OwnedApiClient>(
        ServiceEndpoint(service->origin() + under, TrustedTestOrigin{*origin, service->caFile()}));
  }
  ui::AppScreens screens(const std::string& under = {}) {
    ui::AppScreens built;
    // Captures under by value, since the builder is kept and called after this function has
    // returned.
    built.sharedAlbum = [this, under](const std::string& token) {
      return ui::SharedAlbumView::routeBuilder(
          key_,
          ui::SharedAlbumServices{
              .makeApiClient = [this, under] { return makeClient(under); }, .clock = &time, .images = images.get()},
          token);
    };
    return built;
  }
  // The screen as the start route "/s/<token>" gives it.
  ui::SharedAlbumView* startAt(const std::string& token, const std::string& under = {}) {
    // Each call shows the root anew and clears the log before the route is set, so opens() counts
    // from zero for this screen even when one test starts several.
    showRoot(1000, 900);
    root_->localeScope().setLocale("en");
    service->log().clear();
    const auto config = ui::initialRouteConfig(
        screens(under),
        InitialRoute{.kind = InitialRoute::Kind::sharedAlbum, .name = "/s/" + token, .sharedAlbumToken = token});
    EXPECT_TRUE(config.has_value());
    // An ASSERT can't be used in a function that returns a value, so the failure is recorded above
    // and the null is left to reaches(), which turns it into false.
    if (!config) return nullptr;
    nav().setInitialRoute(*config);
    return wait<ui::SharedAlbumView>("SharedAlbumView");
  }
  // The screen as a pushed route name gives it, over a blank page.
  ui::SharedAlbumView* pushTo(const std::string& token) {
    showPage([](ui::Route&) { return makePage("blank"); });
    nav().setRoutes(ui::appRouteTable(screens()));
    service->log().clear();
    // The query at the end must not keep the name from being matched or become part of the token.
    pushed = std::make_unique<PendingResult>(nav().pushNamed("/s/" + token + "?from=mail"));
    return wait<ui::SharedAlbumView>("SharedAlbumView");
  }
  // Takes a null view as not reached, so a screen that never came up fails the assertion instead
  // of crashing the test.
  bool reaches(ui::SharedAlbumView* view, Stage stage) {
    return view != nullptr && pumpUntil([&] { return view->stage() == stage; });
  }
  std::string text(const std::string& name) {
    auto* label = wait<Gtk::Label>(name);
    return label ? std::string(label->get_text()) : std::string("<none>");
  }
  bool shown(const std::string& name) {
    Gtk::Widget* widget = find(name);
    return widget != nullptr && widget->get_mapped();
  }
  // Counts the POST that opens the album and brings its contents. The GET on the same path, the
  // probe that asks whether a password is needed, is not included.
  std::size_t opens(const std::string& token) { return count(("POST /public/albums/" + token).c_str()); }
  // Waits for a laid out widget but not for a sensitive one, so it can also press something that
  // is expected not to react.
  void press(const std::string& name) {
    ASSERT_TRUE(pumpUntil([&] {
      Gtk::Widget* widget = find(name);
      return widget != nullptr && widget->get_mapped() && widget->get_allocated_height() > 1;
    })) << name;
    waitForFrame();
    click(*find(name));
  }
  ui::SharedAlbumGallery* gallery() { return wait<ui::SharedAlbumGallery>("shared-album-gallery"); }
  // Settled means that no picture is still loading. Broken pictures count as settled, and so do
  // tiles without a picture; a missing gallery does not.
  bool picturesSettled() {
    auto* grid = gallery();
    if (grid == nullptr) return false;
    for (ui::SharedAlbumTile* tile : grid->tiles()) {
      if (tile->picture() != nullptr && tile->picture()->state() == ui::RemoteImage::State::loading) return false;
    }
    return true;
  }

  std::string ownerToken;
  std::int64_t owner = 0;
  std::unique_ptr<AlbumShareLinkRepository> owned;
  std::unique_ptr<HttpClient> pictures;
  std::unique_ptr<RemoteImageFetcher> fetcher;
  std::unique_ptr<RemoteImageLoader> images;
  std::unique_ptr<PendingResult> pushed;
};

TEST_F(SharedAlbumViewTest, AnOpenLinkGoesFromTheSpinnerToTheGridUnderTheAlbumsTitle) {
  const std::string token = link("trip");
  // Holds the probe's answer back, so the loading stage lasts long enough to be looked at.
  const int parked = service->faults().add(InjectedFault::of(FaultKind::park, "GET", "/public/albums/*"));
  ui::SharedAlbumView* view = startAt(token);
  ASSERT_NE(view, nullptr);
  // The wait blocks for a millisecond at most per turn, leaving the main loop free to send the
  // very request it is waiting for.
  ASSERT_TRUE(pumpUntil([&] { return service->faults().waitForParked(1, std::chrono::milliseconds(1)); }));
  EXPECT_EQ(view->stage(), Stage::loading);
  EXPECT_TRUE(shown("shared-album-loading"));
  EXPECT_EQ(view->title(), "Lumarex");
  EXPECT_FALSE(shown("shared-album-footer"));
  // Removed before it is released: the held request goes on, and a later one no longer meets the
  // fault.
  service->faults().remove(parked);
  service->faults().release(parked);
  ASSERT_TRUE(reaches(view, Stage::ready));
  EXPECT_EQ(view->title(), "Summer trip");
  EXPECT_EQ(text("shared-album-footer"), en().sharedAlbumFooter());
  ASSERT_TRUE(pumpUntil([&] { return picturesSettled(); }));

  // Three square tiles in the answer's order, 12 around and 8 between.
  ui::SharedAlbumGallery* grid = gallery();
  ASSERT_EQ(grid->tiles().size(), 3u);
  const auto& geometry = grid->geometry();
  EXPECT_LE(geometry.tile, ui::GalleryGeometry::kMaxTile);
  // From the width come off 24 for both margins, then 8 is added because n tiles have n - 1 gaps.
  // A tile with its gap may take 228, so a tile at most 220. At a width of 1000 that is 984 / 228
  // = 4.3, rounded up to 5 columns of about 189 each.
  EXPECT_EQ(geometry.columns, static_cast<int>(std::ceil((grid->get_allocated_width() - 24 + 8) / 228.0)));
  std::vector<std::string> order;
  for (ui::SharedAlbumTile* tile : grid->tiles()) order.push_back(tile->item().id);
  const auto contents = *view->contents();
  ASSERT_EQ(contents.media.size(), 3u);
  // Compares with the contents the view holds, so the grid may not sort or drop items on its own.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(order[i], contents.media[i].id);
  Gtk::Widget* first = grid->tiles()[0];
  int x = 0, y = 0;
  first->translate_coordinates(*grid, 0, 0, x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 12);
  EXPECT_EQ(first->get_allocated_width(), first->get_allocated_height());
  int x2 = 0, y2 = 0;
  grid->tiles()[1]->translate_coordinates(*grid, 0, 0, x2, y2);
  // Allows one pixel either way, because a fractional tile width has to be rounded to whole
  // pixels.
  EXPECT_NEAR(x2 - x - first->get_allocated_width(), 8, 1);
  for (ui::SharedAlbumTile* tile : grid->tiles()) {
    const std::string& id = tile->item().id;
    // Compares two truths, so it fails both when the film lacks its play sign and when another
    // tile has one.
    EXPECT_EQ(find("shared-album-tile-" + id + "-play") != nullptr, id == "film") << id;
    if (id == "bare") {
      EXPECT_EQ(tile->picture(), nullptr);
    } else {
      ASSERT_NE(tile->picture(), nullptr);
      EXPECT_EQ(tile->picture()->state(), ui::RemoteImage::State::picture) << id;
    }
  }
  checkLooks("shared-album-grid");

  // An item without a preview does not open; one with a preview does, on
  // the zoom surface under its file name.
  press("shared-album-tile-bare");
  // Time for a full screen view that should not come to appear.
  pumpFor(100ms);
  EXPECT_EQ(find("shared-album-fullscreen"), nullptr);
  press("shared-album-tile-sea");
  auto* full = wait<ui::SharedAlbumFullscreen>("shared-album-fullscreen");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->item().fileName, "sea.jpg");
  ASSERT_TRUE(pumpUntil([&] { return full->state() == ui::SharedAlbumFullscreen::State::picture; }));
  // Full screen on fresh contents uses what the grid already has, so the first open is still the
  // only one.
  EXPECT_EQ(opens(token), 1u);
  checkLooks("shared-album-fullscreen");
}

TEST_F(SharedAlbumViewTest, AWrongPasswordIsSaidAndClearedWhenTheNextTryStarts) {
  const std::string token = link("trip", "open sesame");
  ui::SharedAlbumView* view = pushTo(token);
  ASSERT_TRUE(reaches(view, Stage::password));
  // The title is known from the probe, before any password has been accepted.
  EXPECT_EQ(view->title(), "Summer trip");
  Gtk::Entry* field = entry("shared-album-password-entry");
  ASSERT_NE(field, nullptr);
  EXPECT_TRUE(pumpUntil([&] { return field->is_focus(); }));
  type(*field, "wrong one");
  key(GDK_KEY_Return);
  ASSERT_TRUE(pumpUntil([&] { return shown("shared-album-password-note"); }));
  EXPECT_EQ(text("shared-album-password-note"), en().sharedAlbumWrongPassword());
  EXPECT_EQ(view->stage(), Stage::password);
  checkLooks("shared-album-password");

  // The next try clears the text as it starts.
  const int parked = service->faults().add(InjectedFault::of(FaultKind::park, "POST", "/public/albums/*"));
  field->set_text("");
  type(*field, "open sesame");
  press("shared-album-open");
  ASSERT_TRUE(pumpUntil([&] { return service->faults().waitForParked(1, std::chrono::milliseconds(1)); }));
  EXPECT_FALSE(shown("shared-album-password-note"));
  EXPECT_FALSE(find("shared-album-open")->is_sensitive());
  service->faults().remove(parked);
  service->faults().release(parked);
  ASSERT_TRUE(reaches(view, Stage::ready));
  // One wrong try and one right one. The body below is compared as exact text, so a further field
  // in it would fail.
  EXPECT_EQ(opens(token), 2u);
  EXPECT_EQ(service->log().calls("POST /public/albums/" + token).back().body, R"({"password":"open sesame"})");
}

TEST_F(SharedAlbumViewTest, TooManyAttemptsShowUnderTheFieldWhileAskingAndAsTheMessageOtherwise) {
  const std::string token = link("trip", "open sesame");
  ui::SharedAlbumView* view = pushTo(token);
  ASSERT_TRUE(reaches(view, Stage::password));
  Gtk::Entry* field = entry("shared-album-password-entry");
  ASSERT_NE(field, nullptr);
  // Typed once for all five tries: the text and the focus have to survive a refusal for Return to
  // send it again.
  type(*field, "wrong");
  // The fifth wrong password locks the link: 429.
  for (std::size_t attempt = 1; attempt <= 5; ++attempt) {
    key(GDK_KEY_Return);
    // The request in the log does not mean that its answer has been handled. The button turning
    // sensitive again does, and without that second wait the next Return could fall into a try
    // still running.
    ASSERT_TRUE(pumpUntil([&] { return opens(token) == attempt; }));
    ASSERT_TRUE(pumpUntil([&] { return find("shared-album-open")->is_sensitive(); }));
  }
  ASSERT_TRUE(pumpUntil([&] { return text("shared-album-password-note") == en().sharedAlbumTooManyAttempts(); }));
  EXPECT_EQ(view->stage(), Stage::password);

  // A locked link met at the probe: the error message with its text, and
  // Retry probes again.
  ui::SharedAlbumView* again = startAt(token);
  ASSERT_TRUE(reaches(again, Stage::error));
  EXPECT_EQ(text("shared-album-error-text"), en().sharedAlbumTooManyAttempts());
  EXPECT_EQ(text("shared-album-error-title"), en().sharedAlbumUnavailableTitle());
  checkLooks("shared-album-error");
  const AlbumShareLink locked = runUntilComplete(owned->fetchLinks(ownerToken, "trip")).front();
  // Unlocked behind the screen's back by the owner. The password stage after Retry then proves
  // that the probe was really sent again.
  runUntilComplete(owned->unlockLink(ownerToken, locked.id));
  press("shared-album-error-button");
  ASSERT_TRUE(reaches(again, Stage::password));
}

TEST_F(SharedAlbumViewTest, EachFailureShowsItsStage) {
  const std::string trip = link("trip");
  const std::string empty = link("empty");
  // Each row sets up one failure and names the stage, title and text to expect. An empty arrange
  // needs no setup, and an empty under means the normal API.
  const struct Case {
    const char* label;
    std::string token;
    std::function<void()> arrange;
    std::string under;
    Stage stage;
    std::string title;  // of the message, by name
    std::string text;
  } cases[] = {
      {"unknown link",
       std::string(32, 'Q'),
       {},
       {},
       Stage::gone,
       en().sharedAlbumGoneTitle(),
       en().sharedAlbumGoneDescription()},
      {"service failure",
       trip,
       [this] { service->faults().add(InjectedFault::failWith("GET", "/public/albums/*", 500).forCalls(1)); },
       {},
       Stage::error,
       en().sharedAlbumUnavailableTitle(),
       en().sharedAlbumUnavailableDescription()},
      {"too many opens",
       trip,
       [this] {
         // The fault is on the POST, so the probe passes and the opening itself is refused. It
         // holds for one call.
         auto fault = InjectedFault::of(FaultKind::rateLimit, "POST", "/public/albums/*");
         service->faults().add(fault.forCalls(1));
       },
       {},
       Stage::error,
       en().sharedAlbumUnavailableTitle(),
       en().sharedAlbumTooManyAttempts()},
      {"password flag of the wrong type", trip,
       [this] {
         // A text where a boolean belongs. It must end in the general error and not be read as
         // either answer.
         script(test_service::dataReply(nlohmann::ordered_json{{"requiresPassword", "no"}}));
       },
       "/script", Stage::error, en().sharedAlbumUnavailableTitle(), en().sharedAlbumUnavailableDescription()},
      {"title of the wrong type", trip,
       [this] {
         // A number as the title has to be refused as well, and not shown as the text 7.
         script(test_service::dataReply(nlohmann::ordered_json{{"albumTitle", 7}}));
       },
       "/script", Stage::error, en().sharedAlbumUnavailableTitle(), en().sharedAlbumUnavailableDescription()},
      {"empty album", empty, {}, {}, Stage::ready, "Nothing yet", en().sharedAlbumEmpty()},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.label);
    // Drops what an earlier row may have left, so a fault can't reach into the next case.
    service->faults().clear();
    if (item.arrange) item.arrange();
    ui::SharedAlbumView* view = startAt(item.token, item.under);
    ASSERT_TRUE(reaches(view, item.stage));
    // Picks the prefix of the message widgets' names. In this table ready occurs only with the
    // empty album, so it stands for the empty message.
    const std::string name = item.stage == Stage::gone    ? "shared-album-gone"
                             : item.stage == Stage::error ? "shared-album-error"
                                                          : "shared-album-empty";
    EXPECT_EQ(text(name + "-title"), item.title);
    EXPECT_EQ(text(name + "-text"), item.text);
    EXPECT_EQ(shown("shared-album-footer"), item.stage == Stage::ready);
    // Retry is offered for an error, which may pass, but not for a link that is gone or an album
    // that is merely empty.
    EXPECT_EQ(shown(name + "-button"), item.stage == Stage::error);
    if (item.stage == Stage::gone) checkLooks("shared-album-gone");
  }
  // Looks at the screen left by the last row, so the empty album has to stay last in the table.
  checkLooks("shared-album-empty");
}

// Follows the age of the contents on the test's clock: opened at 0, still good at 49 minutes,
// renewed at 50. The age then counts from that renewal, so 2999 seconds later nothing is sent, and
// one second more brings the third open.
TEST_F(SharedAlbumViewTest, ContentsAreRenewedOnceFiftyMinutesOnAndThenNotForAnotherFifty) {
  using std::chrono::minutes;
  using std::chrono::seconds;
  const std::string token = link("trip");
  // One tile's picture is no picture: it breaks at once.
  service->state().with([&](test_service::ServiceData& data) {
    // Set before the screen starts, so the first contents already point to the broken picture.
    test_service::standInPreview(data, service->blobDir(), service->origin(), owner, "film",
                                 test_service::PreviewStandIn::brokenImage);
    return 0;
  });
  ui::SharedAlbumView* view = startAt(token);
  ASSERT_TRUE(reaches(view, Stage::ready));
  ASSERT_TRUE(pumpUntil([&] { return picturesSettled(); }));
  EXPECT_EQ(gallery()->tiles()[1]->picture()->state(), ui::RemoteImage::State::broken);
  pumpFor(100ms);
  // A picture that breaks while the contents are fresh is no reason to ask for them again.
  EXPECT_EQ(opens(token), 1u);

  // At 49 minutes full screen opens on what is there.
  time.advance(minutes(49));
  press("shared-album-tile-sea");
  auto* full = wait<ui::SharedAlbumFullscreen>("shared-album-fullscreen");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(opens(token), 1u);
  ASSERT_TRUE(nav().maybePop());
  // The old full screen has to be gone, or the wait after the next press could find it instead of
  // the new one.
  ASSERT_TRUE(pumpUntil([&] { return find("shared-album-fullscreen") == nullptr; }));

  // At 50 the item is renewed first, and full screen shows the renewed one;
  // callers meanwhile share that one request.
  time.advance(minutes(1));
  // Renames the file in the service only, so the new name on full screen can have come from
  // nowhere but the renewal.
  service->state().with([&](test_service::ServiceData& data) {
    auto& media = data.area<test_service::SyncState>().library(owner).media;
    for (auto& [id, row] : media)
      if (row.clientMediaId == "sea") row.originalFilename = "sea-renamed.jpg";
    return 0;
  });
  const int parked = service->faults().add(InjectedFault::of(FaultKind::park, "POST", "/public/albums/*"));
  press("shared-album-tile-sea");
  ASSERT_TRUE(pumpUntil([&] { return service->faults().waitForParked(1, std::chrono::milliseconds(1)); }));
  std::vector<std::unique_ptr<RunningFlow>> callers;
  // Three more callers arrive while the renewal is held. If each sent its own request, the count
  // below would be 5 and not 2.
  for (int i = 0; i < 3; ++i) callers.push_back(std::make_unique<RunningFlow>(view->refreshIfStale()));
  service->faults().remove(parked);
  service->faults().release(parked);
  full = wait<ui::SharedAlbumFullscreen>("shared-album-fullscreen");
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->item().fileName, "sea-renamed.jpg");
  for (auto& caller : callers) EXPECT_TRUE(pumpUntil([&] { return caller->done(); }));
  EXPECT_EQ(opens(token), 2u);
  ASSERT_TRUE(nav().maybePop());
  // The broken tile breaks again on its new address: no request.
  ASSERT_TRUE(pumpUntil([&] { return picturesSettled(); }));
  pumpFor(100ms);
  EXPECT_EQ(opens(token), 2u);

  // Not again before another 3000 seconds.
  time.advance(seconds(2999));
  runUntilComplete(view->refreshIfStale());
  EXPECT_EQ(opens(token), 2u);
  // Now exactly 3000 seconds old, which already counts as stale, just as the 50 minutes did above.
  time.advance(seconds(1));
  runUntilComplete(view->refreshIfStale());
  EXPECT_EQ(opens(token), 3u);
}

}  // namespace
}  // namespace lumarex::testing
