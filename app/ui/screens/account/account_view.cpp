/*
 * Shows the account page for a guest or a signed-in user, in one or two columns by window width.
 * The page is not updated in place: rebuild() reads the session, texts and width, discards the old
 * widget tree and makes a new one. Changes of session, locale or width class go through
 * scheduleRebuild(), which merges them into one idle callback. User actions run as coroutines that
 * open a dialog through a hook and then report the result or, once the session has ended, move to
 * the login screen.
 */
#include "ui/screens/account/account_view.hpp"

#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/separator.h>
#include <gtkmm/window.h>

#include "core/async.hpp"
#include "core/local_time.hpp"
#include "l10n/app_locale.hpp"
#include "providers/auth_provider.hpp"
#include "screen_logic/format/media_date_format.hpp"
#include "screen_logic/routes/app_routes.hpp"
#include "themes/theme_css.hpp"
#include "ui/screens/account/account_identity_panel.hpp"
#include "ui/screens/account/account_menu_tile.hpp"
#include "ui/screens/account/account_storage_panel.hpp"
#include "ui/screens/account/account_styles.hpp"
#include "ui/screens/auth/auth_screen_frame.hpp"
#include "ui/toolkit/max_width_box.hpp"
#include "ui/toolkit/navigator.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {

namespace {

constexpr int kLandscapeColumnWidth = 360;
constexpr int kPortraitColumnWidth = 640;
// 100 + 10 = 110, the level GTK uses for resizing: ahead of redraws at 120 and ordinary idle work
// at 200, so the new page is in place before the next paint.
constexpr int kRebuildPriority = Glib::PRIORITY_HIGH_IDLE + 10;

// "Member since Wed, Sep 27" for a creation time that reads as an ISO-8601
// date and time, else none.
std::optional<std::string> memberSinceDate(const std::optional<std::string>& createdAt, const std::string& locale) {
  // A missing, empty or unreadable time gives none, and the caller then picks another chip text.
  if (!createdAt || createdAt->empty()) return std::nullopt;
  const auto moment = localtime::parse(*createdAt);
  if (!moment) return std::nullopt;
  // An empty locale falls back to English. Only the locale is read from this context below.
  const MediaDateContext context = mediaDateContextFor(AppLocale::parse(locale.empty() ? "en" : locale), 1970);
  // Converted to local time before formatting, so the day is the user's own: 23:30 UTC on
  // September 26 reads as September 27 at UTC+2.
  std::string date = formatDateSkeleton(context.locale, "MMMEd", localtime::toLocal(*moment));
  if (date.empty()) return std::nullopt;
  return date;
}

// The label is managed and has no parent yet; the caller must pack it. The small width request
// lets long translations wrap instead of widening the page.
Gtk::Label* heading(const std::string& text, const char* role, const std::string& name) {
  auto* label = Gtk::manage(new Gtk::Label(text));
  label->set_name(name);
  label->get_style_context()->add_class(textRoleClass(role));
  label->set_xalign(0);
  label->set_line_wrap(true);
  label->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  label->set_width_chars(10);
  return label;
}

Gtk::Label* muted(const std::string& text, const std::string& name) {
  Gtk::Label* label = heading(text, "bodyMedium", name);
  label->get_style_context()->add_class(css_class::muted);
  return label;
}

// Scrolls vertically only. With horizontal scrolling off, the child's minimum width becomes the
// scroller's, so content has to wrap to stay narrow. The natural height is not passed up, which
// keeps a long page from asking for a tall window.
Gtk::ScrolledWindow* scrolling(Gtk::Widget& child) {
  auto* scroller = Gtk::manage(new Gtk::ScrolledWindow());
  scroller->set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller->set_propagate_natural_height(false);
  scroller->add(child);
  return scroller;
}

}  // namespace

AccountView::AccountView(AccountViewServices services)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), services_(std::move(services)), screen_(true, slot_) {
  ensureAccountStyles();
  set_name("AccountView");
  get_style_context()->add_class(css_class::page);
  slot_.set_hexpand(true);
  slot_.set_vexpand(true);
  pack_start(screen_, true, true);
  authWatch_ = services_.auth.signal_changed().connect([this] { scheduleRebuild(); });
  localeWatch_ = services_.scope.signal_changed().connect([this] { scheduleRebuild(); });
  // Built directly so the page exists from the start. The view has no window yet, so its width is
  // unknown; the first allocation compares again and swaps the layout if needed.
  rebuild();
  show_all();
}

// Revoking the token comes first, so a devices flow still waiting will not touch this view when it
// resumes. The idle callback and both signal handlers hold `this` and must be cut off too. The
// identity and storage pointers refer to widgets inside the page, so they are cleared before it is
// destroyed.
AccountView::~AccountView() {
  life_.revoke();
  pending_.disconnect();
  authWatch_.disconnect();
  localeWatch_.disconnect();
  if (page_) slot_.remove(*page_);
  identity_ = nullptr;
  storage_ = nullptr;
  page_.reset();
}

// Measures the whole window, not this view. None means not known yet: no window above, a window
// not realized, or a width of 1 or less, which GTK reports before the first real allocation.
std::optional<int> AccountView::windowWidth() const {
  const auto* toplevel = dynamic_cast<const Gtk::Window*>(get_toplevel());
  if (toplevel == nullptr || !toplevel->get_realized()) return std::nullopt;
  const int width = toplevel->get_allocated_width();
  if (width <= 1) return std::nullopt;
  return width;
}

// Rebuilds only when the width crosses the wide limit, not on every resize. rebuild() stores the
// new value in `landscape_`, after which the two sides agree and the allocations that follow cause
// no further rebuild.
void AccountView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  // The swap waits for the end of this frame's layout.
  if (authPageIsWide(windowWidth()) != landscape_) scheduleRebuild();
}

void AccountView::scheduleRebuild() {
  // One waiting callback is enough, as rebuild() reads the current state when it runs: a session
  // and a locale change in the same turn cost one rebuild.
  if (pending_.connected()) return;
  pending_ = Glib::signal_idle().connect(
      [this] {
        rebuild();
        return false;
      },
      kRebuildPriority);
}

// Drops a waiting callback first, so the page is not built a second time right after.
void AccountView::rebuildNow() {
  pending_.disconnect();
  rebuild();
}

// Builds the whole page again from the current state. Parts are created first, then placed by one
// of two layouts, so each has a single parent.
void AccountView::rebuild() {
  const AppLocalizations& texts = catalogueOf(services_.scope);
  AuthProvider& auth = services_.auth;
  const bool signedIn = auth.isAuthenticated();
  // A guest has no user here, and the fields below fall back on the guest texts.
  const std::optional<AuthUser> user = signedIn ? auth.user() : std::nullopt;
  landscape_ = authPageIsWide(windowWidth());

  // The page is owned by `page_` rather than managed, so it is taken out of the slot before it is
  // destroyed. The two pointers into it are cleared as well, since they would otherwise dangle.
  if (page_) slot_.remove(*page_);
  identity_ = nullptr;
  storage_ = nullptr;
  page_.reset();

  AccountIdentityInputs identity;
  if (user) {
    identity.avatarName = user->name;
    identity.avatarAddress = user->avatarUrl.value_or("");
  }
  // The guest texts also serve a signed-in user whose name or email is empty.
  identity.displayName = user && !user->name.empty() ? user->name : texts.accountGuestName();
  identity.detail = user && !user->email.empty() ? user->email : texts.accountGuestDetail();
  if (signedIn) {
    const auto since = memberSinceDate(user->createdAt, services_.scope.locale());
    identity.chips = {texts.accountSyncedChip(),
                      since ? texts.accountMemberSinceChip(*since) : texts.accountNewMemberChip()};
    if (services_.hooks.editProfile) {
      identity.onEdit = [this] { tasks_.start(editProfile(), "The profile could not be edited"); };
      identity.editLabel = texts.accountEditProfileAction();
    }
  } else {
    identity.chips = {texts.accountOfflineChip(), texts.accountLocalLibraryChip()};
    identity.primaryLabel = texts.signInButton();
    identity.primaryIcon = "system-log-out-symbolic";
    identity.onPrimary = [this] { open(RouteNames::login); };
    identity.secondaryLabel = texts.createAccountButton();
    identity.secondaryIcon = "contact-new-symbolic";
    identity.onSecondary = [this] { open(RouteNames::registerAccount); };
  }

  auto* title = heading(texts.accountTitle(), "headlineMedium", "account-title");
  auto* subtitle = muted(signedIn ? texts.accountSubtitle() : texts.accountGuestSubtitle(), "account-subtitle");
  identity_ = Gtk::manage(new AccountIdentityPanel(services_.scope, std::move(identity), services_.profilePhotos));
  // Stays null for a guest; the layouts below test it before packing.
  if (signedIn) storage_ = Gtk::manage(new AccountStoragePanel(services_.scope, services_.sync));
  // Releasing and managing passes ownership to the box the widget is packed into.
  Gtk::Widget* menu = Gtk::manage(buildMenu(signedIn).release());
  Gtk::Widget* deletion = nullptr;
  // The section is left out both when the hook is absent and when it returns null.
  if (signedIn && services_.hooks.deletionPanel) {
    if (auto panel = services_.hooks.deletionPanel()) deletion = Gtk::manage(panel.release());
  }
  Gtk::Widget* back = Gtk::manage(buildBackButton().release());
  auto* menuTitle = heading(texts.accountMenuTitle(), "titleLarge", "account-menu-title");

  // Two columns that scroll separately: identity and storage at a requested width of 360, the menu
  // in the remaining space.
  if (landscape_) {
    auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
    page->set_name("AccountViewLandscape");
    auto* left = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14));
    left->set_border_width(24);
    left->pack_start(*back, false, false);
    left->pack_start(*title, false, false);
    left->pack_start(*subtitle, false, false);
    left->pack_start(*identity_, false, false);
    if (storage_) left->pack_start(*storage_, false, false);
    auto* leftScroll = scrolling(*left);
    leftScroll->set_name("account-identity-column");
    leftScroll->set_size_request(kLandscapeColumnWidth, -1);
    page->pack_start(*leftScroll, false, false);
    auto* divider = Gtk::manage(new Gtk::Box());
    divider->get_style_context()->add_class(account_class::divider);
    divider->set_size_request(1, -1);
    page->pack_start(*divider, false, false);
    auto* right = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 14));
    right->set_border_width(24);
    right->pack_start(*menuTitle, false, false);
    right->pack_start(*muted(texts.accountMenuSubtitle(), "account-menu-subtitle"), false, false);
    right->pack_start(*menu, false, false);
    if (deletion) right->pack_start(*deletion, false, false);
    auto* rightScroll = scrolling(*right);
    rightScroll->set_name("account-menu-column");
    page->pack_start(*rightScroll, true, true);
    page_ = std::move(page);
  } else {
    auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
    page->set_name("AccountViewPortrait");
    auto* top = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL));
    top->set_border_width(12);
    top->pack_start(*back, false, false);
    // The back button sits outside the scroller here and stays in view while the column moves.
    page->pack_start(*top, false, false);
    auto* column = Gtk::manage(new MaxWidthBox(kPortraitColumnWidth, 14));
    column->set_border_width(20);
    column->set_halign(Gtk::ALIGN_CENTER);
    column->set_hexpand(true);
    column->pack_start(*title, false, false);
    column->pack_start(*subtitle, false, false);
    column->pack_start(*identity_, false, false);
    if (storage_) column->pack_start(*storage_, false, false);
    column->pack_start(*menuTitle, false, false);
    column->pack_start(*menu, false, false);
    if (deletion) column->pack_start(*deletion, false, false);
    auto* scroll = scrolling(*column);
    scroll->set_name("account-column");
    scroll->set_vexpand(true);
    page->pack_start(*scroll, true, true);
    page_ = std::move(page);
  }
  slot_.pack_start(*page_, true, true);
  page_->show_all();
  // The storage panel decides for itself whether it shows.
  if (storage_) storage_->set_visible(storage_->use().has_value());
}

// The label is looked up in the catalogue each time it is asked for. A click does nothing when
// there is no navigator or no page to go back to.
std::unique_ptr<Gtk::Widget> AccountView::buildBackButton() {
  auto back = std::make_unique<BaseButton>(
      services_.scope, [this] { return catalogueOf(services_.scope).backButtonLabel(); }, BaseButtonTone::ghost,
      [key = services_.key] {
        if (Navigator* navigator = key.navigator(); navigator && navigator->canPop()) navigator->pop();
      },
      "go-previous-symbolic");
  back->set_name("account-back");
  back->set_halign(Gtk::ALIGN_START);
  return back;
}

std::unique_ptr<Gtk::Widget> AccountView::buildMenu(bool signedIn) {
  const AppLocalizations& texts = catalogueOf(services_.scope);
  auto list = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  list->set_name("account-menu");
  list->get_style_context()->add_class(account_class::panel);
  // Gives an empty function for a route the app does not have, which makes the tile insensitive
  // rather than absent. The name is copied into the closure.
  auto routeAction = [this](const char* route) -> std::function<void()> {
    if (!services_.routes.contains(route)) return {};
    return [this, name = std::string(route)] { open(name); };
  };
  // Puts a divider before every tile except the first, so the menu needs no special case when the
  // optional invitations tile is missing.
  auto add = [&list](const char* name, AccountMenuTile* tile) {
    tile->set_name(name);
    if (!list->get_children().empty()) {
      auto* divider = Gtk::manage(new Gtk::Box());
      divider->get_style_context()->add_class(account_class::divider);
      divider->set_margin_start(66);
      list->pack_start(*divider, false, false);
    }
    list->pack_start(*tile, false, false);
  };
  if (signedIn && services_.hooks.invitationsTile) {
    if (AccountMenuTile* invitations = services_.hooks.invitationsTile()) add("account-invitations", invitations);
  }
  add("account-options",
      Gtk::manage(new AccountMenuTile("preferences-system-symbolic", texts.accountOptionsAction(),
                                      texts.accountOptionsSubtitle(), routeAction(RouteNames::settings))));
  if (signedIn) {
    // Left empty without a hook, which shows the entry insensitive.
    std::function<void()> devices;
    if (services_.hooks.openDevices) {
      devices = [this] {
        // Runs to its end on its own: the devices flow signs this device out
        // after its dialog has closed.
        spawn(openDevices(), "The devices dialog failed");
      };
    }
    add("account-devices", Gtk::manage(new AccountMenuTile("computer-symbolic", texts.devicesAction(),
                                                           texts.devicesSubtitle(), std::move(devices))));
  }
  add("account-tools", Gtk::manage(new AccountMenuTile("applications-utilities-symbolic", texts.toolsTitle(),
                                                       texts.toolsSubtitle(), services_.hooks.openTools)));
  add("account-help", Gtk::manage(new AccountMenuTile("help-browser-symbolic", texts.helpTitle(),
                                                      texts.accountHelpSubtitle(), routeAction(RouteNames::help))));
  if (signedIn) {
    // The same rule as for devices: no confirmation hook, no action. The final `true` below gives
    // the tile its destructive colours.
    std::function<void()> signOutAction;
    if (services_.hooks.confirmSignOut) {
      signOutAction = [this] { tasks_.start(signOut(), "Signing out failed"); };
    }
    add("account-sign-out",
        Gtk::manage(new AccountMenuTile("system-log-out-symbolic", texts.logoutAction(), texts.accountLogoutSubtitle(),
                                        std::move(signOutAction), true)));
  }
  return list;
}

void AccountView::open(const std::string& route) {
  if (Navigator* navigator = services_.key.navigator()) {
    spawn(navigator->pushNamed(route), "The screen could not be opened");
  }
}

void AccountView::showMessage(std::string text) {
  if (SnackBarHost* messages = services_.key.messenger()) messages->showInstead(SnackBar{.text = std::move(text)});
}

Task<void> AccountView::editProfile() {
  // The dialog saves on its own; this only waits to say so.
  const auto saved = co_await services_.hooks.editProfile();
  // Anything but a plain true, such as a closed dialog, ends without a message.
  if (saved != true) co_return;
  showMessage(catalogueOf(services_.scope).editProfileSavedMessage());
}

// Counts the media that exist only on this device, asks for confirmation, signs out, then leaves
// the page if the session is gone.
Task<void> AccountView::signOut() {
  const AccountViewHooks& hooks = services_.hooks;
  // Without a counting hook the dialog is told 0.
  std::optional<std::int64_t> count = 0;
  if (hooks.localOnlyMediaCount) count = co_await hooks.localOnlyMediaCount();
  if (!hooks.confirmSignOut) co_return;
  const std::optional<LogoutChoice> choice = co_await hooks.confirmSignOut(count);
  // No choice means the user backed out, so the session stays as it is.
  if (!choice) co_return;
  bool failed = false;
  try {
    co_await services_.auth.logout(choice->keepLocalMedia, choice->localOnlyMedia);
  } catch (...) {
    failed = true;
  }
  if (failed) showMessage(catalogueOf(services_.scope).logoutFailedMessage());
  // Called after a failure as well: it checks the session itself, so a logout that threw but still
  // ended the session leads to the login screen, and one that left it open stays here.
  leaveWhenSignedOut();
}

Task<void> AccountView::openDevices() {
  // Taken before the wait, because the view may be destroyed while the dialog is open. Afterwards
  // the token must be tested before any member is used.
  const LifeToken alive = life_.token();
  co_await services_.hooks.openDevices();
  if (alive) leaveWhenSignedOut();
}

void AccountView::leaveWhenSignedOut() {
  if (services_.auth.isAuthenticated()) return;
  if (Navigator* navigator = services_.key.navigator()) {
    // The predicate rejects every route, so the whole stack is removed and going back cannot reach
    // a page of the ended session.
    spawn(navigator->pushNamedAndRemoveUntil(RouteNames::login, [](const Route&) { return false; }),
          "The sign-in screen could not be opened");
  }
}

}  // namespace lumarex::ui
