// The account screen on a real app root over the loopback service: its two
// arrangements, the storage panel, the identity panel signed in and out,
// the menu, the sign-out flow, and the avatar's photo downloads.
#include "ui/screens/account/account_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <gdkmm/pixbuf.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "fakes/fake_neighbours.hpp"
#include "l10n/app_localizations.hpp"
#include "providers/account_deletion_provider.hpp"
#include "screen_logic/format/byte_size_format.hpp"
#include "service/fault_table.hpp"
#include "services/account/account_repository.hpp"
#include "services/profile_photo/profile_photo_cache.hpp"
#include "support/recording_local_data.hpp"
#include "ui/features/account/account_avatar.hpp"
#include "ui/screens/account/account_deletion_panel.hpp"
#include "ui/screens/account/account_identity_panel.hpp"
#include "ui/screens/account/account_menu_tile.hpp"
#include "ui/screens/account/account_storage_panel.hpp"
#include "ui/screens/account/security_fixture.hpp"
#include "ui/screens/tools/tools_view.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/widgets/component_styles.hpp"

namespace lumarex::testing {
namespace {

using namespace test_service;

constexpr std::int64_t kGiB = std::int64_t{1} << 30;

const AppLocalizations& en() {
  return lookupAppLocalizations("en");
}

// A small PNG of one colour.
std::string pngBytes(guint32 rgba) {
  auto pixbuf = Gdk::Pixbuf::create(Gdk::COLORSPACE_RGB, false, 8, 16, 16);
  pixbuf->fill(rgba);
  gchar* buffer = nullptr;
  gsize size = 0;
  pixbuf->save_to_buffer(buffer, size, "png");
  std::string bytes(buffer, size);
  g_free(buffer);
  return bytes;
}

class AccountViewTest : public SecurityFixture {
 protected:
  void SetUp() override {
    SecurityFixture::SetUp();
    if (HasFatalFailure()) return;
    photos = std::make_unique<IoProfilePhotoCache>(dir / "support", *http, time);
  }
  void TearDown() override {
    SecurityFixture::TearDown();
    photos.reset();
  }

  // The screen pushed over "/home" in a window `width` wide; the other
  // routes are plain pages.
  ui::AccountView& mount(int width, int height = 760) {
    showRoot(width, height);
    root_->localeScope().setLocale("en");
    ui::RouteTable table;
    for (const char* name : {"/", "/register", "/settings", "/home"}) {
      table.add(name, [name = std::string(name)](ui::Route&) { return makePage(name); });
    }
    table.add("/account", [this](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
      auto view = std::make_unique<ui::AccountView>(ui::AccountViewServices{
          .key = key_,
          .auth = *auth,
          .scope = root_->localeScope(),
          .sync = sync,
          .profilePhotos = photos.get(),
          .routes = {"/", "/register", "/settings", "/home", "/account"},
          .hooks = hooks,
      });
      view_ = view.get();
      return view;
    });
    nav().setRoutes(std::move(table));
    nav().setInitialRoute(page("/home"));
    view_ = nullptr;
    spawn(nav().pushNamed("/account"));
    EXPECT_TRUE(pumpUntil([&] { return view_ != nullptr && view_->get_mapped() && nav().top() != nullptr; }));
    // The arrangement settles after the first allocation.
    pumpFor(50ms);
    waitForFrame();
    return *view_;
  }

  template <typename T>
  T& named(const std::string& name) {
    pumpFor(20ms);
    T* widget = wait<T>(name);
    EXPECT_NE(widget, nullptr) << name;
    return *widget;
  }

  std::optional<std::string> topRoute() { return nav().topRouteName(); }
  std::string messageBar() {
    const ui::SnackBar* bar = key_.messenger() ? key_.messenger()->current() : nullptr;
    return bar ? bar->text : std::string();
  }

  FakeSyncStatus sync;
  std::unique_ptr<IoProfilePhotoCache> photos;
  ui::AccountViewHooks hooks;
  ui::AccountView* view_ = nullptr;
};

struct ArrangementCase {
  int width;
  bool landscape;
};

void PrintTo(const ArrangementCase& c, std::ostream* os) {
  *os << c.width;
}

class AccountViewArrangement : public AccountViewTest, public ::testing::WithParamInterface<ArrangementCase> {};

// From 900 logical pixels on, the landscape arrangement; one less, portrait.
TEST_P(AccountViewArrangement, FollowsTheWindowWidth) {
  signIn();
  ui::AccountView& view = mount(GetParam().width);
  ASSERT_TRUE(pumpUntil([&] { return view.landscape() == GetParam().landscape; }));
  const char* shown = GetParam().landscape ? "AccountViewLandscape" : "AccountViewPortrait";
  const char* other = GetParam().landscape ? "AccountViewPortrait" : "AccountViewLandscape";
  EXPECT_NE(find(shown), nullptr);
  EXPECT_EQ(find(other), nullptr);
  // The landscape one has the menu's subtitle and a 360-wide column.
  EXPECT_EQ(find("account-menu-subtitle") != nullptr, GetParam().landscape);
  if (GetParam().landscape) EXPECT_EQ(find("account-identity-column")->get_allocated_width(), 360);
  expectCleanLayout();
}

INSTANTIATE_TEST_SUITE_P(Widths, AccountViewArrangement,
                         ::testing::Values(ArrangementCase{900, true}, ArrangementCase{899, false}),
                         [](const auto& info) { return "w" + std::to_string(info.param.width); });

struct LookCase {
  bool signedIn;
  int width;
};

void PrintTo(const LookCase& c, std::ostream* os) {
  *os << (c.signedIn ? "signed_in_" : "signed_out_") << c.width;
}

class AccountViewLooks : public AccountViewTest, public ::testing::WithParamInterface<LookCase> {};

// English and German, light and midnight, with every part shown.
TEST_P(AccountViewLooks, LayOutCleanly) {
  if (GetParam().signedIn) signIn();
  sync.set({.storage = SyncStorageStatus{.storageQuotaGb = 10, .usedStorageBytes = 9 * kGiB + kGiB / 2}});
  hooks.editProfile = []() -> Task<std::optional<bool>> { co_return std::nullopt; };
  hooks.openDevices = []() -> Task<void> { co_return; };
  hooks.confirmSignOut = [](std::optional<std::int64_t>) -> Task<std::optional<ui::LogoutChoice>> {
    co_return std::nullopt;
  };
  AccountRepository accounts(*api);
  AccountDeletionProvider deletion(accounts, *auth);
  hooks.deletionPanel = [&]() -> std::unique_ptr<Gtk::Widget> {
    return std::make_unique<ui::AccountDeletionPanel>(
        ui::AccountDeletionPanelServices{.key = key_, .auth = *auth, .deletion = deletion}, root_->localeScope());
  };
  mount(GetParam().width);
  // The deletion panel sits below the menu while signed in.
  if (GetParam().signedIn) {
    pumpUntil([&] { return count("GET /account/deletion") > 0; });
    EXPECT_NE(find("account-deletion-panel"), nullptr);
  }
  EXPECT_EQ(find("account-storage-panel") != nullptr && find("account-storage-panel")->get_visible(),
            GetParam().signedIn);
  checkLooks(std::string("account-view-") + (GetParam().signedIn ? "signed-in-" : "signed-out-") +
             std::to_string(GetParam().width));
  // The panel goes with the screen, before the holders it reads.
  nav().pop();
  pumpUntil([&] { return find("AccountView") == nullptr; });
}

INSTANTIATE_TEST_SUITE_P(States, AccountViewLooks,
                         ::testing::Values(LookCase{true, 1000}, LookCase{true, 800}, LookCase{false, 1000},
                                           LookCase{false, 800}),
                         [](const auto& info) { return ::testing::PrintToString(info.param); });

// The storage panel: nothing without a status or without a quota; the bar
// and the message follow the level, and a new status updates them in place.
TEST_F(AccountViewTest, StoragePanelFollowsTheStatus) {
  signIn();
  ui::AccountView& view = mount(1000);
  ui::AccountStoragePanel* panel = view.storage();
  ASSERT_NE(panel, nullptr);
  // The account has a quota, but no status has come: nothing is shown.
  ASSERT_TRUE(auth->user());
  EXPECT_GT(auth->user()->storageQuotaGb, 0);
  EXPECT_FALSE(panel->get_visible());

  sync.set({.storage = SyncStorageStatus{.storageQuotaGb = 0, .usedStorageBytes = 0}});
  flush();
  EXPECT_FALSE(panel->get_visible());

  // The bar's colour a little way in from its left and right ends.
  auto barAt = [&](double share) {
    waitForFrame();
    auto image = snapshot(&panel->bar());
    return UiTest::pixel(image, static_cast<int>(image->get_width() * share), image->get_height() / 2);
  };
  Gtk::Widget& bar = panel->bar();
  const Color primary = ui::themeColor(bar, "lumarex_primary");
  const Color error = ui::themeColor(bar, "lumarex_error");
  const Color nearly = ui::themeColor(bar, "lumarex_tertiary", ui::themeColor(bar, "lumarex_secondary"));

  struct Case {
    const char* label;
    std::int64_t used;
    std::string usage;
    std::optional<std::string> message;
    std::optional<Color> leftEnd;   // none: the empty track
    std::optional<Color> rightEnd;  // none: the empty track
  };
  const Case cases[] = {
      {"nothing used", 0, "0 B of 10 GB used", std::nullopt, std::nullopt, std::nullopt},
      {"half", 5 * kGiB, "5 GB of 10 GB used", std::nullopt, primary, std::nullopt},
      {"exactly 90 %", 9 * kGiB, "9 GB of 10 GB used", en().accountStorageNearlyFull("1 GB"), nearly, std::nullopt},
      {"over the quota", 12 * kGiB, "12 GB of 10 GB used", en().accountStorageFull(), error, error},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    sync.set({.storage = SyncStorageStatus{.storageQuotaGb = 10, .usedStorageBytes = c.used}});
    flush();
    ASSERT_TRUE(panel->get_visible());
    EXPECT_EQ(panel->usage().get_text(), c.usage);
    EXPECT_EQ(panel->message().get_visible(), c.message.has_value());
    if (c.message) EXPECT_EQ(panel->message().get_text(), *c.message);
    const Color left = barAt(0.04), right = barAt(0.97);
    if (c.leftEnd) {
      EXPECT_LT(colorDistance(left, *c.leftEnd), 24);
    } else {
      EXPECT_GT(colorDistance(left, primary), 60);
    }
    if (c.rightEnd) {
      EXPECT_LT(colorDistance(right, *c.rightEnd), 24);
    } else {
      for (const Color accent : {primary, error, nearly}) EXPECT_GT(colorDistance(right, accent), 60);
    }
  }
  EXPECT_EQ(view.storage(), panel);
}

TEST_F(AccountViewTest, IdentitySignedInAndOut) {
  signIn();
  ui::AccountView& view = mount(1000);
  ui::AccountIdentityPanel* identity = &view.identity();
  EXPECT_EQ(identity->displayName().get_text(), "Test User");
  EXPECT_EQ(identity->detail().get_text(), kEmail);
  EXPECT_EQ(identity->avatar().initials(), "TU");
  EXPECT_EQ(identity->avatar().radius(), 34);
  ASSERT_EQ(identity->chipTexts().size(), 2u);
  EXPECT_EQ(identity->chipTexts()[0], en().accountSyncedChip());
  // The service sets the creation time: a member-since date, not "new".
  EXPECT_NE(identity->chipTexts()[1], en().accountNewMemberChip());
  EXPECT_EQ(identity->chipTexts()[1].rfind("Member since ", 0), 0u) << identity->chipTexts()[1];
  EXPECT_EQ(find("account-primary-action"), nullptr);
  EXPECT_NE(find("account-devices"), nullptr);
  EXPECT_NE(find("account-sign-out"), nullptr);

  // A user without a name: the guest name and the person icon.
  onService([](Account& account) { account.name = ""; });
  runUntilComplete(auth->validateToken());
  ASSERT_TRUE(pumpUntil([&] { return view.identity().displayName().get_text() == en().accountGuestName(); }));
  EXPECT_EQ(view.identity().avatar().initials(), "");

  // Signing out switches to the guest's values at once, on the same screen.
  runUntilComplete(auth->logout(true));
  ASSERT_TRUE(pumpUntil([&] { return view.identity().detail().get_text() == en().accountGuestDetail(); }));
  identity = &view.identity();
  EXPECT_EQ(identity->chipTexts(),
            (std::vector<std::string>{en().accountOfflineChip(), en().accountLocalLibraryChip()}));
  EXPECT_EQ(view.storage(), nullptr);
  EXPECT_EQ(find("account-edit-profile"), nullptr);
  EXPECT_EQ(find("account-devices"), nullptr);
  EXPECT_EQ(find("account-sign-out"), nullptr);
  click(named<Gtk::Button>("account-secondary-action"));
  ASSERT_TRUE(pumpUntil([&] { return topRoute() == "/register"; }));
  nav().pop();
  ASSERT_TRUE(pumpUntil([&] { return topRoute() == "/account"; }));
  click(named<Gtk::Button>("account-primary-action"));
  ASSERT_TRUE(pumpUntil([&] { return topRoute() == "/"; }));
}

// Options opens the settings; the entries whose screens do not exist stay
// in the menu, insensitive; back returns to the screen below.
TEST_F(AccountViewTest, MenuEntries) {
  signIn();
  int devices = 0;
  hooks.openDevices = [&devices]() -> Task<void> {
    ++devices;
    co_return;
  };
  mount(1000);
  EXPECT_FALSE(named<ui::AccountMenuTile>("account-tools").get_sensitive());
  EXPECT_FALSE(named<ui::AccountMenuTile>("account-help").get_sensitive());
  // No sign-out question to ask: the entry cannot be used.
  EXPECT_FALSE(named<ui::AccountMenuTile>("account-sign-out").get_sensitive());
  EXPECT_TRUE(named<ui::AccountMenuTile>("account-sign-out").destructive());
  click(named<ui::AccountMenuTile>("account-devices"));
  EXPECT_TRUE(pumpUntil([&] { return devices == 1; }));
  click(named<ui::AccountMenuTile>("account-options"));
  ASSERT_TRUE(pumpUntil([&] { return topRoute() == "/settings"; }));
  nav().pop();
  ASSERT_TRUE(pumpUntil([&] { return topRoute() == "/account"; }));
  click(named<Gtk::Button>("account-back"));
  EXPECT_TRUE(pumpUntil([&] { return topRoute() == "/home"; }));
}

// The tools entry pushes the tools page: a tool opens as a page whose close
// returns to it, the export dialog opens over it, and its back button
// returns to the account screen.
TEST_F(AccountViewTest, ToolsEntryOpensTheToolsPage) {
  int exports = 0;
  ui::ToolPageBuilder duplicates = [](std::function<void()> close) -> std::unique_ptr<Gtk::Widget> {
    auto page = std::make_unique<Gtk::Box>();
    page->set_name("fake-duplicates");
    auto* button = Gtk::make_managed<Gtk::Button>("Close");
    button->set_name("fake-duplicates-close");
    button->signal_clicked().connect([close] { close(); });
    page->pack_start(*button, false, false);
    page->show_all();
    return page;
  };
  hooks.openTools = [this, duplicates, &exports] {
    ui::ToolsServices tools{.key = key_,
                            .scope = root_->localeScope(),
                            .duplicates = duplicates,
                            .cleanup = {},
                            .exportLibrary = [&exports] {
                              ++exports;
                              ui::ExportLibraryServices s;
                              s.loadAllMedia = []() -> Task<std::vector<AlbumMediaItem>> {
                                co_return std::vector<AlbumMediaItem>{};
                              };
                              s.albumTitleOf = [](const AlbumMediaItem&) { return std::string("Album"); };
                              s.pickFolder = []() -> Task<PickedPath> { co_return PickedPath{}; };
                              s.releaseFolder = [](const std::string&) {};
                              return s;
                            }};
    spawn(nav().push(ui::ToolsView::route(std::move(tools))));
  };
  mount(1000);
  ASSERT_TRUE(named<ui::AccountMenuTile>("account-tools").get_sensitive());
  click(named<ui::AccountMenuTile>("account-tools"));
  ASSERT_TRUE(pumpUntil([&] { return topRoute() == "tools"; }));
  pumpFor(250ms);
  click(named<ui::AccountMenuTile>("tools-duplicates"));
  ASSERT_TRUE(pumpUntil([&] { return topRoute() == "duplicates"; }));
  pumpFor(250ms);
  click(named<Gtk::Button>("fake-duplicates-close"));
  ASSERT_TRUE(pumpUntil([&] { return topRoute() == "tools"; }));
  pumpFor(250ms);
  click(named<ui::AccountMenuTile>("tools-export"));
  ASSERT_TRUE(pumpUntil([&] { return find("exportLibraryDialog") != nullptr; }));
  EXPECT_EQ(exports, 1);
  EXPECT_TRUE(find("ToolsView")->get_mapped());
  key(GDK_KEY_Escape);
  ASSERT_TRUE(pumpUntil([&] { return find("exportLibraryDialog") == nullptr; }));
  click(named<Gtk::Button>("tools-back"));
  ASSERT_TRUE(pumpUntil([&] { return topRoute() == "/account"; }));
}

// A saved profile is confirmed in the message bar; anything else says nothing.
TEST_F(AccountViewTest, EditProfileConfirmsOnlyASave) {
  signIn();
  std::optional<bool> answer;
  int opened = 0;
  hooks.editProfile = [&]() -> Task<std::optional<bool>> {
    ++opened;
    co_return answer;
  };
  mount(1000);
  click(named<Gtk::Button>("account-edit-profile"));
  ASSERT_TRUE(pumpUntil([&] { return opened == 1; }));
  pumpFor(50ms);
  EXPECT_EQ(messageBar(), "");
  answer = true;
  click(named<Gtk::Button>("account-edit-profile"));
  EXPECT_TRUE(pumpUntil([&] { return messageBar() == en().editProfileSavedMessage(); }));
}

// What the sign-out question answers decides everything: dismissed, nothing
// is sent; confirmed, the session ends on the service and here, and the
// sign-in screen replaces every route. The question gets the count.
TEST_F(AccountViewTest, SignOutFlow) {
  signIn();
  std::optional<ui::LogoutChoice> answer;
  std::vector<std::optional<std::int64_t>> asked;
  hooks.localOnlyMediaCount = []() -> Task<std::optional<std::int64_t>> { co_return 3; };
  hooks.confirmSignOut = [&](std::optional<std::int64_t> count) -> Task<std::optional<ui::LogoutChoice>> {
    asked.push_back(count);
    co_return answer;
  };
  mount(1000);
  click(named<ui::AccountMenuTile>("account-sign-out"));
  ASSERT_TRUE(pumpUntil([&] { return asked.size() == 1; }));
  EXPECT_EQ(asked[0], 3);
  pumpFor(100ms);
  EXPECT_TRUE(auth->isAuthenticated());
  EXPECT_EQ(count("POST /auth/logout"), 0u);
  EXPECT_EQ(topRoute(), "/account");

  answer = ui::LogoutChoice{.keepLocalMedia = true, .localOnlyMedia = true};
  click(named<ui::AccountMenuTile>("account-sign-out"));
  ASSERT_TRUE(pumpUntil([&] { return topRoute() == "/"; }));
  EXPECT_FALSE(auth->isAuthenticated());
  EXPECT_EQ(count("POST /auth/logout"), 1u);
  EXPECT_EQ(nav().stack().size(), 1u);
  EXPECT_EQ(auth->libraryRetainedForUserId().has_value(), true);
  EXPECT_EQ(messageBar(), "");
}

// The devices dialog may end this device's session: the screen then leaves
// for the sign-in screen as after its own sign-out.
TEST_F(AccountViewTest, DevicesDialogThatEndedTheSessionLeaves) {
  signIn();
  hooks.openDevices = [this]() -> Task<void> { co_await auth->logout(true); };
  mount(1000);
  click(named<ui::AccountMenuTile>("account-devices"));
  ASSERT_TRUE(pumpUntil([&] { return topRoute() == "/"; }));
  EXPECT_EQ(nav().stack().size(), 1u);
}

// A sign-out whose local clean-up fails still ends the session: the failure
// shows in the message bar and the sign-in screen follows.
TEST_F(AccountViewTest, FailedSignOutThatEndedTheSessionStillLeaves) {
  RecordingLocalData local;
  auth->setLocalDataDelegate(local.delegate());
  signIn();
  local.failing = {"sync"};
  hooks.confirmSignOut = [](std::optional<std::int64_t>) -> Task<std::optional<ui::LogoutChoice>> {
    co_return ui::LogoutChoice{};
  };
  mount(1000);
  click(named<ui::AccountMenuTile>("account-sign-out"));
  ASSERT_TRUE(pumpUntil([&] { return topRoute() == "/"; }));
  EXPECT_FALSE(auth->isAuthenticated());
  EXPECT_EQ(messageBar(), en().logoutFailedMessage());
}

// The avatar over the real photo cache and the service's photo files: a
// photo the cache holds shows; a new address while the old one downloads
// drops the old result.
class AccountAvatarTest : public AccountViewTest {
 protected:
  void SetUp() override {
    AccountViewTest::SetUp();
    if (HasFatalFailure()) return;
    red = pngBytes(0xFF0000FF);
    blue = pngBytes(0x0000FFFF);
    service->site().add("GET", "/photos/{name}", Access::open, [this](RouteRequest& call) {
      return Reply{200, "image/png", call.params["name"] == "old.png" ? red : blue, {}};
    });
  }
  std::string photoUrl(const std::string& name) { return service->origin() + "/photos/" + name; }

  std::string red;
  std::string blue;
};

TEST_F(AccountAvatarTest, NewAddressDuringADownloadDropsTheOldResult) {
  showRoot(400, 300);
  auto avatar = std::make_unique<ui::AccountAvatar>(40, photos.get());
  ui::AccountAvatar& shown = *avatar;
  spawn(nav().push([&] {
    ui::RouteConfig config;
    config.name = "/avatar";
    config.build = [&avatar](ui::Route&) -> std::unique_ptr<Gtk::Widget> { return std::move(avatar); };
    return config;
  }()));
  ASSERT_TRUE(pumpUntil([&] { return shown.get_mapped(); }));

  const int parked = service->faults().add(InjectedFault::of(FaultKind::park, "GET", "/photos/old.png"));
  shown.setAccount("Ann Lee", photoUrl("old.png"));
  ASSERT_TRUE(pumpUntil([&] { return service->faults().parkedCount() == 1; }, 5s));
  EXPECT_FALSE(shown.photoPath());

  shown.setAccount("Ann Lee", photoUrl("new.png"));
  ASSERT_TRUE(pumpUntil([&] { return shown.showsPhoto(); }, 5s));
  const auto newPath = photos->cachedPathFor(photoUrl("new.png"));
  ASSERT_TRUE(newPath);
  EXPECT_EQ(shown.photoPath(), newPath);

  // The old download ends after all: the cache keeps it, the avatar does not.
  service->faults().release(parked);
  ASSERT_TRUE(pumpUntil([&] { return photos->cachedPathFor(photoUrl("old.png")).has_value(); }, 5s));
  pumpFor(100ms);
  EXPECT_EQ(shown.photoPath(), newPath);
  EXPECT_EQ(shown.photoAddress(), photoUrl("new.png"));
  // Blue, not red, in the middle of the circle.
  waitForFrame();
  const Color middle = UiTest::pixel(snapshot(&shown), 40, 40);
  EXPECT_LT(colorDistance(middle, Color(0xFF0000FF)), 24);

  // An address the cache already holds shows at once, without a download.
  const auto before = service->log().count("GET /photos/old.png");
  shown.setAccount("Ann Lee", photoUrl("old.png"));
  EXPECT_EQ(shown.photoPath(), photos->cachedPathFor(photoUrl("old.png")));
  ASSERT_TRUE(pumpUntil([&] { return shown.showsPhoto(); }));
  EXPECT_EQ(service->log().count("GET /photos/old.png"), before);

  // No address: the initials again.
  shown.setAccount("Ann Lee", "");
  EXPECT_FALSE(shown.photoPath());
  EXPECT_FALSE(shown.showsPhoto());
  EXPECT_EQ(shown.initials(), "AL");
}

}  // namespace
}  // namespace lumarex::testing
