/*
 * Exercises the navigator's stack of routes: pushing, popping and replacing pages, results,
 * observers, back requests and the lifetime of navigator, key and root. Stack changes are visible
 * at once, while results arrive in a later loop step, so the tests compare names directly but pump
 * the loop before they read a PendingResult. A back request through maybePop passes open menus,
 * interceptors, local history and the route's own veto before it pops, whereas pop goes straight
 * ahead. The later tests cover views that throw, page transitions and signal handlers left on the
 * page layer.
 */
#include <gdk/gdkkeysyms.h>
#include <gtkmm/label.h>

#include "toolkit_fixture.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/route.hpp"
#include "ui/toolkit/safe_build.hpp"

namespace lumarex::testing {
namespace {

using ui::Route;

// Bottom route first. A route without a name stays in the list as an empty optional, so positions
// match the stack.
std::vector<std::optional<std::string>> names(const ui::Navigator& nav) {
  std::vector<std::optional<std::string>> out;
  for (const Route* r : nav.stack()) out.push_back(r->name());
  return out;
}

using Names = std::vector<std::optional<std::string>>;

class NavigatorTest : public ToolkitTest {};

TEST_F(NavigatorTest, PushShowsThePageAndPopHandsBackTheResult) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  PendingResult settings(nav().push(page("/settings")));
  flush();
  EXPECT_EQ(nav().topRouteName(), "/settings");
  // The view built by page() carries the route's name as its widget name, which is how find gets
  // at it.
  EXPECT_EQ(root_->pageLayer().get_visible_child(), find("/settings"));

  // Passed as a std::string and not as a literal, because the result is read back below as exactly
  // that type.
  nav().pop(std::string("saved"));
  ASSERT_TRUE(pumpUntil([&] { return settings.done(); }));
  EXPECT_EQ(settings.as<std::string>(), "saved");
  EXPECT_EQ(nav().topRouteName(), "/home");
  EXPECT_EQ(root_->pageLayer().get_visible_child(), find("/home"));
  // The popped page's view leaves the tree.
  EXPECT_TRUE(pumpUntil([&] { return find("/settings") == nullptr; }));
}

TEST_F(NavigatorTest, PopWithoutResultGivesAnEmptyResult) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  PendingResult help(nav().push(page("/help")));
  // No flush before the pop: a route may go again before the loop has run even once.
  nav().pop();
  ASSERT_TRUE(pumpUntil([&] { return help.done(); }));
  EXPECT_FALSE(help.value().has_value());
}

TEST_F(NavigatorTest, ResultDoesNotArriveInsideThePop) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  PendingResult help(nav().push(page("/help")));
  nav().pop(1);
  EXPECT_FALSE(help.done());  // a later loop step delivers it
  ASSERT_TRUE(pumpUntil([&] { return help.done(); }));
  EXPECT_EQ(help.as<int>(), 1);
}

TEST_F(NavigatorTest, PushNamedUsesTheTableThenTheGenerator) {
  showRoot();
  ui::RouteTable table;
  table.add("/home", [](Route&) { return makePage("/home"); });
  // Asked for names the table does not hold. "/s/abc" gets a page from here; an empty optional
  // means the name is unknown, and pushNamed throws.
  table.setGenerator([](const std::string& name, const std::any&) -> std::optional<ui::RouteConfig> {
    // rfind with position 0 can match at the start alone, so this is a prefix test.
    if (name.rfind("/s/", 0) != 0) return std::nullopt;
    return page(name);
  });
  nav().setRoutes(table);
  nav().setInitialRoute(page("/"));
  auto home = nav().pushNamed("/home");
  auto shared = nav().pushNamed("/s/abc");
  EXPECT_EQ(names(nav()), (Names{"/", "/home", "/s/abc"}));
  EXPECT_THROW((void)nav().pushNamed("/nowhere"), std::invalid_argument);
  // The failed push must leave the stack as it was, with no half-added route.
  EXPECT_EQ(names(nav()), (Names{"/", "/home", "/s/abc"}));
}

TEST_F(NavigatorTest, PushAndRemoveUntilKeepsTheRightRoutes) {
  // The predicate is asked from the top down and the removal stops at the first route it keeps.
  // With "keep home", /help and /settings go, /home stops it, and "/" stays although the predicate
  // would refuse it.
  const struct {
    const char* label;
    std::function<bool(const Route&)> keep;
    Names expected;
  } cases[] = {
      {"remove all", [](const Route&) { return false; }, Names{"/verify-email"}},
      {"keep home", [](const Route& r) { return r.name() == "/home"; }, Names{"/", "/home", "/verify-email"}},
      {"keep the first", [](const Route& r) { return r.name() == "/"; }, Names{"/", "/verify-email"}},
      {"keep everything", [](const Route&) { return true; },
       Names{"/", "/home", "/settings", "/help", "/verify-email"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh root for each case, closed by the TearDown at the end of the round. GoogleTest calls
    // TearDown once more after the last one, so it has to bear a second call.
    showRoot();
    ui::RouteObserver observer;
    nav().addObserver(observer);
    nav().setInitialRoute(page("/"));
    PendingResult home(nav().push(page("/home")));
    PendingResult settings(nav().push(page("/settings")));
    PendingResult help(nav().push(page("/help")));
    auto verify = nav().pushAndRemoveUntil(page("/verify-email"), c.keep);
    EXPECT_EQ(names(nav()), c.expected);
    EXPECT_EQ(observer.routeNames(), c.expected);
    EXPECT_EQ(observer.currentRouteName(), "/verify-email");
    flush();
    EXPECT_EQ(root_->pageLayer().get_visible_child(), find("/verify-email"));
    // Removed routes finish with no result; kept ones keep waiting.
    const bool homeKept = c.expected.size() > 2 && c.expected[1] == "/home";
    const bool helpRemoved = c.expected.size() < 5;
    // Waits for the expected state but does not judge it; the expectations after the flush do, and
    // they also catch a result that arrives where none should.
    pumpUntil([&] { return help.done() == helpRemoved && home.done() == !homeKept; });
    flush();
    EXPECT_EQ(help.done(), helpRemoved);
    EXPECT_EQ(home.done(), !homeKept);
    if (help.done()) {
      EXPECT_FALSE(help.value().has_value());
    }
    // The observer is a local of this round, so it is taken off before it and the root go away.
    nav().removeObserver(observer);
    TearDown();
  }
}

TEST_F(NavigatorTest, ReplacementsKeepTheObserverInStep) {
  showRoot();
  ui::RouteObserver observer;
  nav().addObserver(observer);
  nav().setInitialRoute(page("/"));
  PendingResult login(nav().push(page("/login/code")));
  // The second argument is the result for the route being replaced, so it reaches whoever waits on
  // /login/code and not the new page.
  auto home = nav().pushReplacement(page("/home"), std::string("replaced"));
  EXPECT_EQ(observer.routeNames(), (Names{"/", "/home"}));
  ASSERT_TRUE(pumpUntil([&] { return login.done(); }));
  EXPECT_EQ(login.as<std::string>(), "replaced");

  // Swaps the bottom route while /home stays on top, so the observer has to change the right entry
  // and keep its current name.
  auto setup = nav().replace(*nav().stack().front(), page("/setup"));
  EXPECT_EQ(names(nav()), (Names{"/setup", "/home"}));
  EXPECT_EQ(observer.routeNames(), (Names{"/setup", "/home"}));
  EXPECT_EQ(observer.currentRouteName(), "/home");
}

TEST_F(NavigatorTest, LateObserverHearsTheRoutesAlreadyThere) {
  showRoot();
  nav().setInitialRoute(page("/"));
  auto home = nav().push(page("/home"));
  ui::RouteObserver observer;
  // Adding an observer replays the routes already on the stack, bottom first, so it starts in step
  // with the navigator.
  nav().addObserver(observer);
  EXPECT_EQ(observer.routeNames(), (Names{"/", "/home"}));
  nav().pop();
  EXPECT_EQ(observer.routeNames(), (Names{"/"}));
  nav().removeObserver(observer);
}

TEST_F(NavigatorTest, ObserverNamesTheTopMostNamedRoute) {
  showRoot();
  ui::RouteObserver observer;
  nav().addObserver(observer);
  EXPECT_EQ(observer.currentRouteName(), std::nullopt);
  ui::RouteConfig unnamed = page("unnamed");
  // page() names the route after its argument, so the name is taken away again to get a page
  // without one.
  unnamed.name.reset();
  nav().setInitialRoute(unnamed);
  EXPECT_EQ(observer.currentRouteName(), std::nullopt);
  auto home = nav().push(page("/home"));
  auto dlg = nav().push(dialog("question"));  // a dialog has no name
  // The observer looks below the unnamed dialog for a name, while topRouteName asks the top route
  // and nothing else.
  EXPECT_EQ(observer.currentRouteName(), "/home");
  EXPECT_EQ(nav().topRouteName(), std::nullopt);
  // The first pop takes the dialog, the second /home, which leaves the unnamed page alone.
  nav().pop();
  nav().pop();
  EXPECT_EQ(observer.currentRouteName(), std::nullopt);
  EXPECT_EQ(observer.routeNames(), (Names{std::nullopt}));
}

TEST_F(NavigatorTest, BackRequestClosesAnOpenMenuBeforePopping) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  PendingResult settings(nav().push(page("/settings")));
  auto menu = std::make_unique<Gtk::Label>("menu");
  menu->set_name("the-menu");
  bool closed = false;
  root_->menus().open(std::move(menu), 10, 10, 120, [&] { closed = true; });
  flush();
  ASSERT_NE(find("the-menu"), nullptr);

  // True means that the request was used up, not that a route was popped: here the menu took it
  // and /settings stays.
  EXPECT_TRUE(nav().maybePop());
  EXPECT_TRUE(closed);
  EXPECT_FALSE(root_->menus().isOpen());
  EXPECT_EQ(nav().topRouteName(), "/settings");

  EXPECT_TRUE(nav().maybePop());
  EXPECT_EQ(nav().topRouteName(), "/home");
  // The only route is never popped by a back request.
  EXPECT_FALSE(nav().maybePop());
  EXPECT_EQ(nav().topRouteName(), "/home");
}

TEST_F(NavigatorTest, BackInterceptorsAndLocalHistoryComeFirst) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  auto settings = nav().push(page("/settings"));
  std::vector<std::string> calls;
  // The returned handle keeps the interceptor registered, so it has to be held in a variable.
  // Returning false passes the request on.
  auto first = nav().addBackInterceptor([&] {
    calls.push_back("first");
    return false;
  });
  {
    // Added last and asked first. Its true ends the request, so "first" is not called; leaving the
    // block drops the handle and with it the interceptor.
    auto second = nav().addBackInterceptor([&] {
      calls.push_back("second");
      return true;
    });
    EXPECT_TRUE(nav().maybePop());
    EXPECT_EQ(calls, (std::vector<std::string>{"second"}));
  }
  nav().top()->addLocalHistoryEntry([&] { calls.push_back("entry"); });
  EXPECT_TRUE(nav().maybePop());
  // "second" is still there from the earlier request. In this one, "first" declines and the
  // history entry takes it, so the route stays.
  EXPECT_EQ(calls, (std::vector<std::string>{"second", "first", "entry"}));
  EXPECT_EQ(nav().topRouteName(), "/settings");

  // A refusal gives false even though there is a page below to go back to.
  nav().top()->setWillPop([] { return false; });
  EXPECT_FALSE(nav().maybePop());
  EXPECT_EQ(nav().topRouteName(), "/settings");
  nav().pop();  // an explicit pop is not a back request
  EXPECT_EQ(nav().topRouteName(), "/home");
}

TEST_F(NavigatorTest, RouteOfAWidgetAndItsLocalHistoryEntry) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  PendingResult settings(nav().push(page("/settings")));
  flush();
  // A widget inside the page and not the page's own view, so routeOf has to climb the parents to
  // find the route.
  Gtk::Widget* label = find("/settings-label");
  ASSERT_NE(label, nullptr);
  ui::Route* route = nav().routeOf(*label);
  ASSERT_NE(route, nullptr);
  EXPECT_EQ(route->name(), "/settings");
  // The root lies above the pages and so belongs to no route.
  EXPECT_EQ(nav().routeOf(*root_), nullptr);

  // A dropdown's back entry: the first back request takes the entry only.
  bool menuClosed = false;
  const auto entry = route->addLocalHistoryEntry([&] { menuClosed = true; });
  EXPECT_TRUE(nav().maybePop());
  EXPECT_TRUE(menuClosed);
  // The back request already used the entry up, so its handle finds nothing to remove.
  EXPECT_FALSE(route->removeLocalHistoryEntry(entry));  // already gone
  EXPECT_TRUE(nav().contains(route));
  // An entry removed by its owner does not run its callback.
  bool ran = false;
  const auto second = route->addLocalHistoryEntry([&] { ran = true; });
  EXPECT_TRUE(route->removeLocalHistoryEntry(second));
  // With no entry left, the back request pops the route itself.
  EXPECT_TRUE(nav().maybePop());
  EXPECT_FALSE(ran);
  // After the pop the test uses the pointer just as a value to look up and no longer reads through
  // it.
  EXPECT_FALSE(nav().contains(route));
}

TEST_F(NavigatorTest, KeyIsMountedOnlyWhileTheNavigatorLives) {
  ui::NavigatorKey key;
  EXPECT_FALSE(key.mounted());
  EXPECT_EQ(key.messenger(), nullptr);
  {
    // The key belongs to the outer scope, so it can be asked again after the root is gone; by then
    // it has to have been cleared, not left pointing at freed objects.
    ui::AppRoot root(key);
    EXPECT_TRUE(key.mounted());
    EXPECT_EQ(key.navigator(), &root.navigator());
    EXPECT_EQ(key.messenger(), &root.messages());
    root.navigator().setInitialRoute(page("/"));
  }
  EXPECT_FALSE(key.mounted());
  EXPECT_EQ(key.navigator(), nullptr);
  EXPECT_EQ(key.messenger(), nullptr);
}

TEST_F(NavigatorTest, RoutesLeftWhenTheRootGoesFinishEmpty) {
  // Built here and not by showRoot, so that the test can destroy it while a push is still
  // unanswered.
  auto root = std::make_unique<ui::AppRoot>(key_);
  root->navigator().setInitialRoute(page("/"));
  PendingResult home(root->navigator().push(page("/home")));
  // The result is delivered by the loop after this, so it must not depend on the root or its
  // navigator still being there.
  root.reset();
  EXPECT_TRUE(pumpUntil([&] { return home.done(); }));
  EXPECT_FALSE(home.value().has_value());
}

TEST_F(NavigatorTest, ViewThatThrowsWhileBuiltIsReplacedByTheErrorView) {
  showRoot();
  // The builder is set for the whole process, so it is put back at the end to keep it out of later
  // tests.
  ui::setErrorViewBuilder([](const ui::BuildError& error) -> std::unique_ptr<Gtk::Widget> {
    auto label = std::make_unique<Gtk::Label>(error.description);
    label->set_name("test-error-view");
    return label;
  });
  nav().setInitialRoute(page("/"));
  ui::RouteConfig broken;
  broken.name = "/broken";
  // Throws when the navigator asks for the view; the exception has to be caught there and turned
  // into the error view.
  broken.build = [](Route&) -> std::unique_ptr<Gtk::Widget> { throw std::runtime_error("no data"); };
  auto pushed = nav().push(broken);
  flush();
  auto* error = findAs<Gtk::Label>("test-error-view");
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->get_text(), "no data");
  // The route itself is still pushed; just its view is replaced, so going back works as from any
  // other page.
  EXPECT_EQ(nav().topRouteName(), "/broken");
  ui::setErrorViewBuilder({});
}

TEST_F(NavigatorTest, PageTransitionRunsOnTheFrameClockWhenAnimationsAreOn) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  ui::animations::setEnabled(true);
  // GTK has its own switch, and a Gtk::Stack skips its transition while that is off, so turning on
  // the toolkit's animations is not enough.
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", TRUE, nullptr);
  ui::RouteConfig next = page("/next");
  next.transition = std::chrono::milliseconds(150);
  auto pushed = nav().push(next);
  // Read right after the push, with no loop step in between, so the 150 ms cannot be over yet.
  EXPECT_TRUE(root_->pageLayer().get_transition_running());
  // The limit is far above the 150 ms to leave room for a slow machine; the frame clock has to run
  // for the transition to end.
  EXPECT_TRUE(pumpUntil([&] { return !root_->pageLayer().get_transition_running(); }, 2000ms));
  EXPECT_EQ(root_->pageLayer().get_visible_child(), find("/next"));
  g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
}

// The handlers of the page layer's transition-running change notification.
std::size_t transitionRunningHandlers(Gtk::Stack& stack) {
  GObject* object = G_OBJECT(stack.gobj());
  const guint notify = g_signal_lookup("notify", G_TYPE_OBJECT);
  const GQuark detail = g_quark_from_static_string("transition-running");
  // Matches by signal and detail, whoever connected. Leaving out blocked handlers is what lets the
  // loop below come to an end.
  const auto match =
      static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DETAIL | G_SIGNAL_MATCH_UNBLOCKED);
  std::vector<gulong> found;
  while (gulong id = g_signal_handler_find(object, match, notify, detail, nullptr, nullptr, nullptr)) {
    // The search returns the first match each time, so a counted handler is blocked to make the
    // next search find another. With two handlers it finds the first, the second and then 0.
    g_signal_handler_block(object, id);
    found.push_back(id);
  }
  // Unblocks what was blocked above, so counting leaves the stack's handlers working as before.
  for (gulong id : found) g_signal_handler_unblock(object, id);
  return found.size();
}

TEST_F(NavigatorTest, ANavigatorGoneBeforeItsPageLayerIsNeverCalledBack) {
  showRoot();
  nav().setInitialRoute(page("/home"));
  Gtk::Stack& layer = root_->pageLayer();
  // Taken as a baseline, because the root's own navigator may already listen to the same layer.
  const std::size_t before = transitionRunningHandlers(layer);
  {
    // A second navigator on the same root and page layer. The count has to rise while it lives, or
    // the equal count after the block would prove nothing.
    ui::Navigator second(*root_, ui::NavigatorKey());
    EXPECT_GT(transitionRunningHandlers(layer), before);
  }
  EXPECT_EQ(transitionRunningHandlers(layer), before);
  // The layer lives on and tells its listeners; only the root's own
  // navigator may hear it (a sanitizer or valgrind sees any call into the
  // freed one).
  g_object_notify(G_OBJECT(layer.gobj()), "transition-running");
  // The root's own navigator must still work: the one that went may take away its own handlers and
  // no others.
  auto after = nav().push(page("/after"));
  flush();
  EXPECT_EQ(nav().topRouteName(), "/after");
}

}  // namespace
}  // namespace lumarex::testing
