/*
 * Shows the library, an open album or a utility view inside a wide or a narrow layout. Changes in
 * the view state, albums, settings, language and account all end in scheduleSync(), which gathers
 * them into one sync() before the next frame. sync() reads those sources afresh, lets
 * buildContent() keep, update or replace the content, and then hands the shared widgets to the
 * layout in use. Input goes the other way: callbacks change the state or start an action, and the
 * resulting change signal brings the next sync. Callbacks that can outlive the view carry a life
 * token.
 */
#include "ui/screens/home/home_view.hpp"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/label.h>
#include <gtkmm/spinner.h>
#include <gtkmm/window.h>

#include "core/async.hpp"
#include "providers/albums/albums_provider.hpp"
#include "providers/neighbours/signed_in_facts.hpp"
#include "providers/neighbours/sync_status_source.hpp"
#include "providers/settings_provider.hpp"
#include "screen_logic/routes/app_routes.hpp"
#include "ui/features/tile_grid/album_browser.hpp"
#include "ui/toolkit/after_frame.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/menu_layer.hpp"
#include "ui/toolkit/snack_bar.hpp"
#include "ui/toolkit/ui_action.hpp"
#include "ui/widgets/base_button.hpp"
#include "ui/widgets/pointer_back_listener.hpp"

namespace lumarex::ui {

namespace {

// Rebuilds run before the frame is laid out and painted, once per frame.
constexpr int kSyncPriority = Glib::PRIORITY_HIGH_IDLE + 10;
// Used for messages that offer an action; plain messages keep the bar's own duration.
constexpr std::chrono::milliseconds kPromptDuration{8000};

// show_all() covers just the child passed in, so a widget packed into the box later must be shown
// by the caller.
std::unique_ptr<Gtk::Widget> centred(Gtk::Widget& child) {
  auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 16);
  box->set_valign(Gtk::ALIGN_CENTER);
  box->set_halign(Gtk::ALIGN_CENTER);
  box->pack_start(child, false, false);
  box->show_all();
  return box;
}

}  // namespace

// The widgets and the actions object are built before the signals are connected, since a sync uses
// them. The view has no size yet at this point, so the first sync works with a fallback width.
HomeView::HomeView(HomeViewServices services, std::optional<std::string> initialAlbumId)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      services_(std::move(services)),
      state_(std::move(initialAlbumId)),
      browser_(Gtk::ORIENTATION_VERTICAL) {
  set_name("home-view");
  browser_.set_name("home-browser");
  browser_.set_hexpand(true);
  browser_.set_vexpand(true);
  topBar_ = std::make_unique<AppTopBar>(
      AppTopBarServices{
          .scope = services_.scope, .sync = services_.syncIndicator, .profilePhotos = services_.profilePhotos},
      AppTopBarInputs{});
  // Both sidebars exist for the view's whole life, and a sync updates the one that belongs to the
  // current layout.
  desktopSidebar_ = std::make_unique<AppSidebar>(
      AppSidebarServices{.scope = services_.scope, .images = services_.images}, AppSidebarInputs{.desktopStyle = true});
  drawerSidebar_ =
      std::make_unique<AppSidebar>(AppSidebarServices{.scope = services_.scope, .images = services_.images},
                                   AppSidebarInputs{.desktopStyle = false});
  drawerSidebar_->set_size_request(HomeViewPortrait::kDrawerWidth, -1);

  // This is a copy, so the fallbacks below, which capture this view, do not get into services_. A
  // port that the caller has set is kept.
  home::HomeAlbumActionPorts ports = services_.actionPorts;
  if (!ports.showMessage) ports.showMessage = [this](std::string text) { showMessage(std::move(text)); };
  // Until the app has an info dialog, its message goes to the message bar.
  if (!ports.showInfoDialog) {
    // The message bar has no place for the icon and the title, so they are dropped and the text
    // alone is shown.
    ports.showInfoDialog = [this](std::string, std::string text, std::string) { showMessage(std::move(text)); };
  }
  actions_ = std::make_unique<home::HomeAlbumActions>(
      home::HomeAlbumActions::Services{.albums = services_.albums,
                                       .settings = services_.settings,
                                       .signedIn = services_.signedIn,
                                       .appLock = services_.appLock,
                                       .state = state_,
                                       .ports = std::move(ports),
                                       .localizations = [this]() -> const AppLocalizations& { return l10n(); }});

  state_.onChanged = [this] { scheduleSync(); };
  // These handlers capture the view while the signals belong to longer-lived objects. The
  // connections are kept so that the destructor can cut them.
  watches_.push_back(services_.albums.signal_changed().connect([this] { scheduleSync(); }));
  watches_.push_back(services_.settings.signal_changed().connect([this] { scheduleSync(); }));
  watches_.push_back(services_.scope.signal_changed().connect([this] { scheduleSync(); }));
  watches_.push_back(services_.signedIn.signal_changed().connect([this] { scheduleSync(); }));

  // The first sync runs directly rather than from an idle callback, so the view has its content
  // and layout as soon as it is constructed.
  sync();
}

// The token is revoked first: idle callbacks and message actions that are still waiting then do
// nothing. Next the signal connections go, so that taking the widgets apart cannot start another
// sync.
HomeView::~HomeView() {
  life_.revoke();
  pendingSync_.disconnect();
  windowKeys_.disconnect();
  for (auto& watch : watches_) watch.disconnect();
  backInterceptor_.reset();
  // The content goes before the containers it sits in.
  if (content_ && content_->get_parent()) content_->get_parent()->remove(*content_);
  // This plain pointer refers to the widget content_ owns, so the two are cleared together.
  albumBrowser_ = nullptr;
  content_.reset();
  // The widgets that move between the layouts leave them before either goes.
  for (Gtk::Widget* shared :
       {static_cast<Gtk::Widget*>(&browser_), static_cast<Gtk::Widget*>(topBar_.get()),
        static_cast<Gtk::Widget*>(desktopSidebar_.get()), static_cast<Gtk::Widget*>(drawerSidebar_.get())}) {
    if (auto* parent = shared->get_parent()) parent->remove(*shared);
  }
}

const AppLocalizations& HomeView::l10n() const {
  const std::string& locale = services_.scope.locale();
  // A language without a catalogue falls back to English instead of failing the lookup.
  return lookupAppLocalizations(isSupportedLocale(locale) ? locale : std::string("en"));
}

bool HomeView::albumKnown(const std::string& id) const {
  return services_.albums.albumById(id).has_value();
}

bool HomeView::addEnabled() const {
  // While this is false, topBarInputs() leaves onAdd empty and the bar gets no add action.
  return !services_.albums.busy() && !services_.albums.loading();
}

bool HomeView::utilityAvailable(SidebarUtilityAction action) const {
  return services_.utilityViews.contains(action);
}

std::set<SidebarUtilityAction> HomeView::enabledUtilities() const {
  std::set<SidebarUtilityAction> enabled;
  // The sidebar and the top bar offer the utilities that have a builder, so adding one to
  // utilityViews is enough to enable it.
  for (const auto& [action, builder] : services_.utilityViews) enabled.insert(action);
  return enabled;
}

// With the wide layout or a closed drawer the action runs at once. Otherwise the drawer closes
// first, and with `later` the action waits for an idle callback, so it starts after the sidebar's
// own event handler has returned. The view may be gone by then, hence the token.
void HomeView::fromSidebar(std::function<void()> action, bool later) {
  if (wide_ || !portrait_.drawerOpen()) return action();
  portrait_.closeDrawer();
  if (!later) return action();
  auto alive = life_.token();
  Glib::signal_idle().connect_once([alive, action = std::move(action)] {
    if (alive) action();
  });
}

// Serves both sidebars; `desktop` sets the style alone. Choosing an album changes the state
// straight away, whereas menu and utility actions pass `later` and wait until the drawer has been
// told to close.
AppSidebarInputs HomeView::sidebarInputs(const std::vector<Album>& visible, const std::string& highlight,
                                         bool desktop) {
  return AppSidebarInputs{
      .albums = visible,
      .highlightedAlbumId = highlight,
      .albumsEntrySelected = state_.albumsEntrySelected(),
      .activeUtility = state_.activeUtility(),
      .hiddenAlbumIds = services_.settings.hiddenAlbumIds(),
      .enabledUtilities = enabledUtilities(),
      .email = services_.signedIn.email().value_or(""),
      .desktopStyle = desktop,
      .onShowAlbums = [this] { fromSidebar([this] { state_.openAlbumsList(); }, false); },
      .onSelectAlbum =
          [this](const std::string& id) {
            fromSidebar(
                [this, id] {
                  // The lookup asks the albums state at the moment of the click, not the list the
                  // sidebar was last given, which may be older.
                  state_.selectSidebarAlbum(id, [this](const std::string& known) { return albumKnown(known); });
                },
                false);
          },
      .onAlbumMenuAction =
          [this](const Album& album, SidebarAlbumMenuAction action) {
            fromSidebar(
                [this, album, action] {
                  // The failure text is looked up when the action starts, so it is in the language
                  // of that moment.
                  runUiAction(services_.key, "albumMenuAction", l10n().storageOperationFailedMessage(),
                              actions_->handleAlbumMenuAction(album, action));
                },
                true);
          },
      .onUtilityAction =
          [this](SidebarUtilityAction action) {
            fromSidebar([this, action] { state_.handleSidebarUtilityAction(action); }, true);
          },
  };
}

AppTopBarInputs HomeView::topBarInputs() {
  AppTopBarInputs inputs;
  // One of the two callbacks is set, according to the layout: the wide one folds its sidebar, the
  // narrow one opens the drawer.
  if (wide_) {
    inputs.onToggleSidebar = [this] { state_.toggleDesktopSidebar(); };
  } else {
    inputs.onOpenDrawer = [this] { portrait_.openDrawer(); };
  }
  inputs.sidebarOpen = state_.desktopSidebarOpen();
  // An empty onAdd means no adding for now. The albums signal schedules a new sync when the state
  // changes, and that sync decides again.
  if (addEnabled()) {
    inputs.onAdd = [this] {
      runUiAction(services_.key, "openAddDialog", l10n().storageOperationFailedMessage(), actions_->openAddDialog());
    };
  }
  inputs.onAccount = [this] {
    // The navigator is looked up at the click, as the key may have none by then; the click then
    // does nothing.
    if (Navigator* navigator = services_.key.navigator()) {
      spawn(navigator->pushNamed(RouteNames::account), "The account screen could not be opened");
    }
  };
  inputs.onUtilitySelected = [this](SidebarUtilityAction action) { state_.handleSidebarUtilityAction(action); };
  inputs.enabledUtilities = enabledUtilities();
  inputs.accountName = services_.signedIn.displayName().value_or("");
  inputs.accountAvatarUrl = services_.signedIn.avatarUrl().value_or("");
  return inputs;
}

void HomeView::toggleSidebar() {
  if (wide_) {
    state_.toggleDesktopSidebar();
  } else {
    portrait_.openDrawer();
  }
}

// A showMessage from the services takes the message whole. Otherwise it goes to the navigator's
// messenger, and is dropped if there is none. A message with an action is shown for 8 seconds
// through show(); a plain one takes the place of the current message.
void HomeView::showMessage(std::string text, std::optional<std::string> action, std::function<void()> onAction) {
  if (services_.showMessage) return services_.showMessage(std::move(text), std::move(action), std::move(onAction));
  SnackBarHost* messages = services_.key.messenger();
  if (messages == nullptr) return;
  SnackBar bar{.text = std::move(text), .actionLabel = std::move(action), .onAction = std::move(onAction)};
  if (bar.actionLabel) {
    bar.duration = kPromptDuration;
    bar.persistent = true;
    messages->show(std::move(bar));
  } else {
    messages->showInstead(std::move(bar));
  }
}

// Undoes one step and tells whether it did: an open drawer closes first, then a utility view steps
// back. False leaves the request to whoever handles back next, for example the navigator.
bool HomeView::handleBack() {
  if (!wide_ && portrait_.drawerOpen()) {
    portrait_.closeDrawer();
    return true;
  }
  const auto& utility = state_.activeUtility();
  // On-this-day handles its own back requests.
  if (!utility || *utility == SidebarUtilityAction::onThisDay) return false;
  // The lookup lets the state check whether the album it would return to still exists.
  state_.handleUtilityBack(false, [this](const std::string& id) { return albumKnown(id); });
  return true;
}

// One pending callback is enough, since sync() reads everything afresh: if albums and settings
// both change in the same turn, the second call returns here and one sync covers both.
void HomeView::scheduleSync() {
  if (pendingSync_.connected()) return;
  pendingSync_ = Glib::signal_idle().connect(
      [this] {
        sync();
        return false;
      },
      kSyncPriority);
}

void HomeView::syncNow() {
  pendingSync_.disconnect();
  sync();
}

// The width is stored at each change, but a sync follows only when it crosses a layout or device
// class limit. It is scheduled and not run here, because swapping children during an allocation
// would ask GTK for a new layout in the middle of this one.
void HomeView::on_size_allocate(Gtk::Allocation& allocation) {
  Gtk::Box::on_size_allocate(allocation);
  const double width = allocation.get_width();
  if (width == width_) return;
  width_ = width;
  if (home::usesWideLayout(width) != wide_ || home::deviceClassForWidth(width) != device_) scheduleSync();
}

// The window and the navigator can be reached once the view is mapped, so the key handler and the
// back interceptor are connected here. Mapping can happen repeatedly; the checks below keep each
// from being connected twice.
void HomeView::on_map() {
  Gtk::Box::on_map();
  // Escape is a back request; the narrow layout's drawer takes it before
  // the content (whose own Escape would close an album under the drawer),
  // unless a dialog or menu of the app lies above the screen.
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()); window && !windowKeys_.connected()) {
    // The final `false` connects ahead of the window's default handler, which would otherwise pass
    // the key to the focused widget first. Returning false below lets the key go on to it.
    windowKeys_ = window->signal_key_press_event().connect(
        [this](GdkEventKey* event) {
          if (event->keyval != GDK_KEY_Escape || !get_mapped()) return false;
          if (Navigator* navigator = services_.key.navigator();
              navigator && (navigator->root().hasDialogs() || navigator->root().menus().isOpen())) {
            return false;
          }
          return handleBack();
        },
        false);
  }
  // Unlike the key handler, this stays registered while the view is unmapped. The get_mapped()
  // test keeps a hidden home screen from taking a back request meant for the screen on top.
  if (!backInterceptor_ && services_.key.mounted()) {
    backInterceptor_ = services_.key.navigator()->addBackInterceptor([this] { return get_mapped() && handleBack(); });
  }
  if (!promptsScheduled_) {
    // Set before the offer starts, so coming back from another screen does not offer the prompts
    // again.
    promptsScheduled_ = true;
    offerPrompts();
  }
}

void HomeView::on_unmap() {
  windowKeys_.disconnect();
  Gtk::Box::on_unmap();
}

void HomeView::offerPrompts() {
  // The lambda is a coroutine and captures nothing: its closure is a temporary that is gone once
  // start() returns, while parameters are kept in the coroutine's frame. Anything needed after a
  // co_await must therefore be passed as an argument.
  tasks_.start(
      [](HomeView* self, LifeToken alive) -> Task<void> {
        co_await afterFrame(*self);
        auto onThisDay =
            co_await home::offerOnThisDay(self->services_.settings, self->services_.promptLoaders, self->l10n());
        if (onThisDay) {
          // The message bar keeps this callback after the coroutine has ended, so it checks the
          // token before it touches the view.
          self->showMessage(onThisDay->text, onThisDay->actionLabel, [self, alive] {
            if (alive) self->state_.handleSidebarUtilityAction(SidebarUtilityAction::onThisDay);
          });
        }
        // The trips are asked about after the first offer is settled, whether or not it was shown,
        // so both messages can appear in one start.
        auto trips = co_await home::offerTrips(self->services_.settings, self->services_.promptLoaders, self->l10n());
        if (!trips) co_return;
        self->showMessage(trips->text, trips->actionLabel, [self, alive] {
          if (alive) self->state_.handleSidebarUtilityAction(SidebarUtilityAction::occasions);
        });
      }(this, life_.token()),
      "Home prompts failed");
}

// Nudges the account sync without waiting for it, then reloads the library. The coroutine is given
// the albums state and not the view, so a reload under way does not depend on the view still being
// there.
void HomeView::refreshLibrary(std::function<void()> done) {
  if (services_.sync.offered()) services_.sync.syncNow("pull-to-refresh");
  auto alive = life_.token();
  runUiAction(services_.key, "refreshLibrary", l10n().storageOperationFailedMessage(),
              [](AlbumsProvider& albums, std::function<void()> done, LifeToken alive) -> Task<void> {
                try {
                  co_await albums.reload();
                } catch (...) {
                  // The caller's `done` must run after a failure too, or it would go on waiting.
                  // Rethrowing then lets runUiAction() see the error.
                  if (alive && done) done();
                  throw;
                }
                if (alive && done) done();
              }(services_.albums, std::move(done), alive));
}

// Returns an empty box for a utility without a builder, so the caller has a widget to pack in
// either case.
std::unique_ptr<Gtk::Widget> HomeView::buildUtility(SidebarUtilityAction action) {
  auto found = services_.utilityViews.find(action);
  if (found == services_.utilityViews.end()) return std::make_unique<Gtk::Box>();
  HomeUtilityRequest request{
      // The view asks to go back: on-this-day too, which handles the
      // window's back itself and ends here when it is done.
      .onBack =
          [this] {
            // Without an active utility there is nothing to leave, so a view that asks to go back
            // twice has no effect the second time.
            if (state_.activeUtility())
              state_.handleUtilityBack(false, [this](const std::string& id) { return albumKnown(id); });
          },
      .onToggleSidebar = [this] { toggleSidebar(); },
      .sidebarOpen = wide_ ? state_.desktopSidebarOpen() : false,
      .horizontalPadding = home::horizontalPadding(wide_),
      .selectedTag = state_.selectedTag(),
      .selectedOccasion = state_.selectedOccasion(),
      .chooseTag = [this](std::string tag) { state_.chooseTag(std::move(tag)); },
      .chooseOccasion = [this](home::OccasionSelection occasion) { state_.chooseOccasion(std::move(occasion)); },
  };
  auto view = found->second(std::move(request));
  if (action == SidebarUtilityAction::onThisDay) return view;
  // The mouse's back button steps back inside the utility view.
  auto* inner = view.release();
  // Gtk::manage() leaves the widget to the container it is added to, which is why the unique_ptr
  // had to release it first; two owners would delete it twice.
  auto wrapped = std::make_unique<PointerBackListener>([this] { handleBack(); }, *Gtk::manage(inner));
  return wrapped;
}

// Takes one of three ways: an unchanged album grid gets new inputs in place, other unchanged
// content is left alone, and a new choice replaces the old widget. Keeping the widget matters
// because rebuilding on each sync would lose what it holds, such as its scroll position.
void HomeView::buildContent(const home::HomeBrowserChoice& choice, const std::vector<Album>& all,
                            const std::vector<Album>& visible, const std::string& highlight) {
  using Kind = home::HomeContentKind;
  // The inputs outlive this call while `visible` belongs to the running sync, so the grid gets a
  // shared copy of its own.
  auto visibleList = std::make_shared<const std::vector<Album>>(visible);
  const double padding = home::horizontalPadding(wide_);
  // The grid takes its catalogue when built; the other views follow the
  // language themselves.
  const bool localeChanged = builtLocale_ != services_.scope.locale();
  // A changed language fails this test and the next one, so the grid is rebuilt with the new
  // catalogue.
  if (choice.kind == Kind::albumGrid && albumBrowser_ != nullptr && choice == choice_ && !localeChanged) {
    albumBrowser_->update(AlbumBrowserInputs{
        .albums = visibleList,
        .preferences = services_.settings.albumPreferencesForWidth(width_ > 0 ? width_ : 1000),
        .albumListColumns = {},
        .highlightedAlbumId = highlight,
        .onOpenAlbum = [this](const Album& album, TileRect card) { state_.openGridAlbum(album.id, card); },
        .onShowAlbumActions =
            [this](const Album& album) {
              runUiAction(services_.key, "showAlbumActions", l10n().storageOperationFailedMessage(),
                          actions_->showAlbumActions(album));
            },
        .onRefresh = [this](std::function<void()> done) { refreshLibrary(std::move(done)); },
    });
    return;
  }
  // Content other than the grid gets no new inputs here. What it was given at build time, such as
  // the padding or the sidebar state in a utility request, stays until the choice changes.
  if (choice == choice_ && content_ && !(localeChanged && choice.kind == Kind::albumGrid)) return;

  if (content_ && content_->get_parent()) content_->get_parent()->remove(*content_);
  albumBrowser_ = nullptr;
  content_.reset();
  // Both values must be recorded before the switch: the grid case calls this method again, and
  // that call reaches the update path only if they already match.
  choice_ = choice;
  builtLocale_ = services_.scope.locale();

  switch (choice.kind) {
    case Kind::album: {
      // The pointer is used unchecked, so this kind may be chosen only when the open album is in
      // `all`. sync() derives openAlbumKnown from the same list and id for that purpose.
      const Album* album = home::findAlbumById(all, state_.openAlbumId());
      AlbumViewRequest request{.album = *album,
                               .sourceRect = state_.openAlbumSourceRect(),
                               .horizontalPadding = padding,
                               .topInset = 0,
                               .onClose = [this] { state_.closeAlbumView(); }};
      if (services_.albumView) content_ = services_.albumView(std::move(request));
      // Covers both a missing builder and one that returns null, as the code after the switch uses
      // content_ without a check.
      if (!content_) content_ = std::make_unique<Gtk::Box>();
      break;
    }
    case Kind::loading: {
      auto* spinner = Gtk::manage(new Gtk::Spinner());
      spinner->set_name("home-loading");
      spinner->set_size_request(32, 32);
      spinner->start();
      content_ = centred(*spinner);
      break;
    }
    case Kind::loadFailed: {
      auto* text = Gtk::manage(new Gtk::Label());
      text->set_name("home-load-failed");
      text->set_line_wrap(true);
      text->set_justify(Gtk::JUSTIFY_CENTER);
      text->set_max_width_chars(40);
      bindLabel(services_.scope, *text, [this] { return l10n().libraryLoadFailedMessage(); });
      auto box = centred(*text);
      auto* retry = Gtk::manage(new BaseButton(
          services_.scope, [this] { return l10n().retryAction(); }, BaseButtonTone::primary,
          [this] {
            runUiAction(services_.key, "retryLoad", l10n().storageOperationFailedMessage(),
                        services_.albums.retryLoad());
          }));
      retry->set_name("home-retry");
      retry->set_halign(Gtk::ALIGN_CENTER);
      // The cast holds because centred() builds a vertical Gtk::Box. The button joins after that
      // box was shown, so it needs its own show().
      static_cast<Gtk::Box*>(box.get())->pack_start(*retry, false, false);
      retry->show();
      content_ = std::move(box);
      break;
    }
    case Kind::albumGrid: {
      auto browser = std::make_unique<AlbumBrowser>(services_.images, l10n(), AlbumBrowserInputs{});
      albumBrowser_ = browser.get();
      content_ = std::move(browser);
      // Fill it through the update path above.
      buildContent(choice, all, visible, highlight);
      break;
    }
    case Kind::occasionItems:
    case Kind::occasionsList:
      // List and items share a builder; selectedOccasion in the request tells it which to show.
      // The tag kinds below work the same way with selectedTag.
      content_ = buildUtility(SidebarUtilityAction::occasions);
      break;
    case Kind::tagItems:
    case Kind::tagList:
      content_ = buildUtility(SidebarUtilityAction::tagView);
      break;
    case Kind::favorites:
      content_ = buildUtility(SidebarUtilityAction::viewFavorites);
      break;
    case Kind::allPhotos:
      content_ = buildUtility(SidebarUtilityAction::allPhotos);
      break;
    case Kind::allVideos:
      content_ = buildUtility(SidebarUtilityAction::allVideos);
      break;
    case Kind::map:
      content_ = buildUtility(SidebarUtilityAction::map);
      break;
    case Kind::onThisDay:
      content_ = buildUtility(SidebarUtilityAction::onThisDay);
      break;
    case Kind::search:
      content_ = buildUtility(SidebarUtilityAction::search);
      break;
    case Kind::trash:
      content_ = buildUtility(SidebarUtilityAction::recycleBin);
      break;
  }
  content_->set_hexpand(true);
  content_->set_vexpand(true);
  browser_.pack_start(*content_, true, true);
  content_->show();
}

// Brings the widgets in line with the state. The order counts: the width decides the layout, the
// layout decides the paddings and the callbacks, and the content must be in browser_ before a
// layout receives it.
void HomeView::sync() {
  // Dropping the pending run first also frees scheduleSync(), so a change raised while this method
  // runs gets a sync of its own.
  pendingSync_.disconnect();
  // Before the first allocation the window's width is used, and without a usable one the smallest
  // desktop width. GTK reports 1 for a window that has no real size yet, hence the limit.
  if (width_ <= 0) {
    if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()); window && window->get_width() > 1) {
      width_ = window->get_width();
    }
  }
  const double width = width_ > 0 ? width_ : home::kDesktopMinWidth;
  const bool wide = home::usesWideLayout(width);
  device_ = home::deviceClassForWidth(width);
  // On the change from wide to narrow the drawer starts closed, so it does not cover the content
  // unasked.
  if (wide != wide_ && !wide) portrait_.closeDrawer();
  wide_ = wide;
  syncCopy_ = home::syncNotificationCopy(l10n());

  // One copy of the list serves the whole run, so the facts, the content and the sidebar agree
  // with each other.
  const std::vector<Album> all = services_.albums.albums();
  const std::vector<Album> visible = home::visibleAlbums(all, services_.settings.hiddenAlbumIds());
  const std::string highlight = home::effectiveHighlight(all, state_.highlightedAlbumId());
  const home::HomeLibraryFacts facts{.openAlbumKnown = home::findAlbumById(all, state_.openAlbumId()) != nullptr,
                                     .firstLoadDone = !services_.albums.loading(),
                                     .loadFailed = services_.albums.loadFailed(),
                                     .visibleAlbumsEmpty = visible.empty()};
  buildContent(home::buildBrowser(state_, facts), all, visible, highlight);

  Gtk::Widget* topBar = nullptr;
  // Outside the albums entry the pointer stays null and the layout is given no bar; topBar_ itself
  // is kept for later.
  if (state_.albumsEntrySelected()) {
    topBar_->update(topBarInputs());
    topBar = topBar_.get();
  }
  (wide ? desktopSidebar_ : drawerSidebar_)->update(sidebarInputs(visible, highlight, wide));
  const bool full = state_.fullWindowContent();
  Gtk::Widget& layout = wide ? static_cast<Gtk::Widget&>(landscape_) : static_cast<Gtk::Widget&>(portrait_);
  Gtk::Widget& other = wide ? static_cast<Gtk::Widget&>(portrait_) : static_cast<Gtk::Widget&>(landscape_);
  if (wide) {
    const double stored = services_.settings.sidebarWidthForDevice(home::kTabletSidebarWidth);
    landscape_.update(desktopSidebar_.get(), &browser_, topBar,
                      HomeLandscapeInputs{
                          .widths = home::sidebarWidthRule(device_, stored),
                          .sidebarOpen = state_.desktopSidebarOpen(),
                          .fullWindowContent = full,
                          .onSidebarWidthChanged =
                              [this](double width) {
                                runUiAction(services_.key, "setSidebarWidth", l10n().storageOperationFailedMessage(),
                                            services_.settings.setSidebarWidth(width));
                              },
                      });
  } else {
    portrait_.update(drawerSidebar_.get(), &browser_, topBar, full);
  }
  // The layout in use has been updated by now, so the other one can leave the view. Both objects
  // live on, and the next change of width class swaps them back.
  if (other.get_parent() == this) remove(other);
  if (layout.get_parent() != this) {
    pack_start(layout, true, true);
    layout.show();
  }
}

}  // namespace lumarex::ui
