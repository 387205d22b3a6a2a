/*
 * Puts real GTK widgets on an X display and drives them from a test. The environment is fixed and
 * the helper processes started before GTK opens its display; their ids sit in one list that is
 * emptied at exit. A test then calls show, which creates the window that input, search by name and
 * snapshots work on. Input is translated from widget to window coordinates, sent as X events and
 * followed by a flush, so handlers have had their turn before the next check. Waiting is done by
 * running the main loop against a deadline.
 */
#include "ui/support/ui_test.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib.h>
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "ui/support/layout_check.hpp"
#include "ui/support/png_file.hpp"
#include "ui/toolkit/animation.hpp"

// The sanitizer tree's build says 0.
#ifndef LUMAREX_SCREENSHOT_FILES
#define LUMAREX_SCREENSHOT_FILES 1
#endif

namespace lumarex::testing {

namespace {

// Starts `argv` (where "{fd}" stands for the write end of a pipe) and reads
// the first line it writes there, waiting at most 10 s. The program is
// killed when this process ends.
std::string spawnAndReadLine(std::vector<std::string> argv, GPid& pid) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  // With write end 7, "--print-address={fd}" becomes "--print-address=7". The child can use that
  // number because its descriptors are left open.
  for (auto& arg : argv)
    if (auto at = arg.find("{fd}"); at != std::string::npos) arg.replace(at, 4, std::to_string(fds[1]));
  // These pointers lead into the strings of `argv`, so they are collected after the replacements,
  // which may move a string's storage.
  std::vector<char*> cargv;
  for (auto& arg : argv) cargv.push_back(arg.data());
  cargv.push_back(nullptr);
  GError* error = nullptr;
  // The setup function runs in the child between fork and exec, and the death signal it asks for
  // outlasts the exec. G_SPAWN_DO_NOT_REAP_CHILD leaves the exit status to the waitpid in
  // stopChildren.
  const gboolean started = g_spawn_async(
      nullptr, cargv.data(), nullptr,
      GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_LEAVE_DESCRIPTORS_OPEN |
                  G_SPAWN_STDOUT_TO_DEV_NULL | G_SPAWN_STDERR_TO_DEV_NULL),
      [](gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }, nullptr, &pid, &error);
  // While this process held the write end open, a child that died early would give no end of file,
  // and the loop below would wait out its whole deadline.
  close(fds[1]);
  if (!started) {
    g_clear_error(&error);
    close(fds[0]);
    return {};
  }
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    // Polling in slices of 100 ms lets the loop look at the deadline while the child is silent.
    // Bytes are read singly, so nothing after the newline is taken. End of file with nothing read
    // gives an empty line, which the callers treat as failure.
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char c;
    if (read(fds[0], &c, 1) != 1) break;
    if (c == '\n') break;
    line += c;
  }
  close(fds[0]);
  return line;
}

std::vector<GPid>& children() {
  static std::vector<GPid> pids;
  return pids;
}

// May be registered twice, by the display and by the session bus. Clearing the list makes the
// second run do nothing, rather than signal process ids that have already been collected.
void stopChildren() {
  for (GPid pid : children()) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  children().clear();
}

// Limits the folder to its owner, which the XDG rules demand of the runtime directory.
std::string makeDir(const std::filesystem::path& path) {
  std::filesystem::create_directories(path);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  return path.string();
}

}  // namespace

// The body runs once per process, though SetUp calls it for each test. The variables have to be in
// place before gtk_init_check, since GDK picks its backend, display and scale while it
// initialises.
void initUiEnvironment() {
  static bool done = false;
  if (done) return;
  done = true;

  gchar* tmp = g_dir_make_tmp("lumarex-ui-XXXXXX", nullptr);
  const std::filesystem::path home = tmp ? tmp : "/tmp/lumarex-ui";
  g_free(tmp);
  g_setenv("HOME", makeDir(home).c_str(), TRUE);
  g_setenv("XDG_CONFIG_HOME", makeDir(home / "config").c_str(), TRUE);
  g_setenv("XDG_DATA_HOME", makeDir(home / "data").c_str(), TRUE);
  g_setenv("XDG_CACHE_HOME", makeDir(home / "cache").c_str(), TRUE);
  g_setenv("XDG_STATE_HOME", makeDir(home / "state").c_str(), TRUE);
  g_setenv("XDG_RUNTIME_DIR", makeDir(home / "runtime").c_str(), TRUE);
  g_setenv("GDK_BACKEND", "x11", TRUE);
  g_setenv("GDK_SCALE", "1", TRUE);
  g_setenv("GDK_DPI_SCALE", "1", TRUE);
  g_setenv("GTK_THEME", "Adwaita", TRUE);
  g_setenv("GTK_CSD", "0", TRUE);
  // Plain X core events: synthesised input then takes GDK's ordinary path.
  g_setenv("GDK_CORE_DEVICE_EVENTS", "1", TRUE);
  g_setenv("GSETTINGS_BACKEND", "memory", TRUE);
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  g_setenv("LANGUAGE", "en", TRUE);
  g_setenv("LANG", "C.UTF-8", TRUE);
  g_unsetenv("LC_ALL");
  g_unsetenv("GTK_MODULES");

  // A display of our own; without Xvfb, the one in DISPLAY.
  if (g_getenv("LUMAREX_UI_SHARED_DISPLAY") == nullptr) {
    GPid pid = 0;
    // Xvfb picks a free display number and reports it when it is ready for connections, so reading
    // the line also waits for the server. An answer of "99" makes DISPLAY ":99".
    const std::string number = spawnAndReadLine(
        {"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset"}, pid);
    if (!number.empty()) {
      // The list is first touched before atexit is called. Exit handlers and static destructors
      // run in reverse order, so stopChildren still finds the vector alive.
      children().push_back(pid);
      std::atexit(stopChildren);
      g_setenv("DISPLAY", (":" + number).c_str(), TRUE);
    }
  }

  if (!gtk_init_check(nullptr, nullptr)) {
    ADD_FAILURE() << "GTK could not open the display (DISPLAY=" << (g_getenv("DISPLAY") ?: "") << ")";
    std::abort();
  }
  // GTK was initialised through its C function, which knows nothing of gtkmm; this registers the
  // C++ wrapper types that Glib::wrap relies on.
  Gtk::Main::init_gtkmm_internals();
  GtkSettings* settings = gtk_settings_get_default();
  g_object_set(settings, "gtk-font-name", "DejaVu Sans 10", "gtk-enable-animations", FALSE, "gtk-theme-name", "Adwaita",
               "gtk-application-prefer-dark-theme", FALSE, "gtk-cursor-blink", FALSE, nullptr);
}

// The outcome is remembered, a failure included, so a missing daemon costs one attempt. The new
// address affects connections opened after this call.
bool usePrivateSessionBus() {
  static int state = 0;  // 0 not tried, 1 running, 2 failed
  if (state == 0) {
    GPid pid = 0;
    const std::string address = spawnAndReadLine({"dbus-daemon", "--session", "--nofork", "--print-address={fd}"}, pid);
    if (address.empty()) {
      state = 2;
    } else {
      children().push_back(pid);
      std::atexit(stopChildren);
      g_setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), TRUE);
      state = 1;
    }
  }
  return state == 1;
}

// Opacity counts like a colour channel. ARGB (255, 10, 20, 30) against (255, 14, 18, 30) differs
// by 0, 4, 2 and 0, so the distance is 4.
int colorDistance(Color a, Color b) {
  return std::max({std::abs(a.alpha() - b.alpha()), std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                   std::abs(a.blue() - b.blue())});
}

// With animations off, views reach their end state at once and snapshots don't depend on timing.
// TearDown switches them back on for whatever runs next in the process.
void UiTest::SetUp() {
  initUiEnvironment();
  ui::animations::setEnabled(false);
}

// The failure snapshot needs the view still in its window, so it comes first. The view is then
// taken out before the window goes, because it belongs to the test. A view local to the test body
// is already destroyed here and has left the window without a child. The short pump lets the loop
// handle the window's removal.
void UiTest::TearDown() {
  if (window_) {
    if (HasFailure() && window_->get_child() != nullptr) {
      const std::string path = savePng(snapshot(), "failure");
      std::printf("Snapshot of the failing view: %s\n", path.c_str());
    }
    if (window_->get_child() != nullptr) window_->remove();
    window_.reset();
  }
  pumpFor(10ms);
  ui::animations::setEnabled(true);
}

// A window that can't be resized takes its size from the size request, so that call is what fixes
// it. Being mapped is not enough: the view must also have exactly the asked allocation, or later
// coordinates would miss their targets.
Gtk::Window& UiTest::show(Gtk::Widget& view, int width, int height) {
  window_ = std::make_unique<Gtk::Window>();
  window_->set_decorated(false);
  window_->set_default_size(width, height);
  window_->set_size_request(width, height);
  window_->set_resizable(false);
  window_->move(0, 0);
  window_->add(view);
  window_->show_all();
  window_->present();
  EXPECT_TRUE(pumpUntil([&] {
    const auto a = view.get_allocation();
    return window_->get_mapped() && a.get_width() == width && a.get_height() == height;
  })) << "the window was not mapped at "
      << width << "x" << height;
  // Without a window manager on the display, nothing else hands the new window the keyboard focus
  // that key() depends on.
  if (GdkWindow* gdk = toplevelGdk()) gdk_window_focus(gdk, GDK_CURRENT_TIME);
  waitForFrame();
  flush();
  return *window_;
}

// Needs a window from show. It is made resizable just long enough to take the new size, then fixed
// again. The wait looks at the view's allocation, since the window's request alone doesn't prove
// that layout has followed.
void UiTest::resize(int width, int height) {
  window_->set_resizable(true);
  window_->set_size_request(width, height);
  window_->resize(width, height);
  window_->set_resizable(false);
  Gtk::Widget* view = window_->get_child();
  EXPECT_TRUE(pumpUntil([&] {
    const auto a = view->get_allocation();
    return a.get_width() == width && a.get_height() == height;
  })) << "the window did not take "
      << width << "x" << height;
  waitForFrame();
}

// The condition is tested before the loop runs, so one that already holds returns at once, and a
// last time after the deadline. Iterations don't block, which keeps the deadline in reach; the 1
// ms sleep stops an idle loop from spinning.
bool UiTest::pumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return condition();
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
}

void UiTest::pumpFor(std::chrono::milliseconds duration) {
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
}

namespace {

// Runs what the loop has pending. A playing video keeps it pending for as
// long as it plays (each frame wakes it and asks for the next), so the drain
// has a bound rather than waiting for an idle loop that would come only
// after the clip ends.
void drainPending() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
  while (g_main_context_pending(nullptr) && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, FALSE);
  }
}

}  // namespace

// The sync makes the server work through what was sent, so that resulting events are there to be
// drained. Handling them may send new requests, hence a second round. The frame wait's answer is
// ignored: without a window it returns at once, and a window that paints nothing costs about 200
// ms, not a failure.
void UiTest::flush() {
  GdkDisplay* display = gdk_display_get_default();
  for (int round = 0; round < 2; ++round) {
    if (display) gdk_display_sync(display);
    drainPending();
    std::this_thread::sleep_for(2ms);
  }
  // Sizes and positions settle in the next frame's layout.
  waitForFrame(200ms);
  drainPending();
}

bool UiTest::waitForFrame(std::chrono::milliseconds timeout) {
  if (!window_) return false;
  // The callback may come after the wait gave up, so the flag outlives it.
  auto framed = std::make_shared<bool>(false);
  ui::addPostFrameCallback(*window_, [framed] { *framed = true; });
  return pumpUntil([&] { return *framed; }, timeout);
}

GdkWindow* UiTest::toplevelGdk() {
  return window_ ? gtk_widget_get_window(GTK_WIDGET(window_->gobj())) : nullptr;
}

// Fractions are cut off before translating, so 12.5 counts as 12. A widget outside the window
// marks the test as failed, but the caller carries on.
void UiTest::toWindow(Gtk::Widget& widget, double x, double y, int& wx, int& wy) {
  int tx = 0, ty = 0;
  const bool ok = gtk_widget_translate_coordinates(widget.gobj(), GTK_WIDGET(window_->gobj()), static_cast<int>(x),
                                                   static_cast<int>(y), &tx, &ty);
  EXPECT_TRUE(ok) << "the widget is not in the test window";
  wx = tx;
  wy = ty;
}

void UiTest::press(Gtk::Widget& widget, double x, double y, guint button) {
  int wx, wy;
  toWindow(widget, x, y, wx, wy);
  gdk_test_simulate_button(toplevelGdk(), wx, wy, button, GdkModifierType(0), GDK_BUTTON_PRESS);
  pressedButton_ = button;
  flush();
}

// X reports the button state from just before an event, so a release carries the mask of the
// button going up, while the press above carries none.
void UiTest::release(Gtk::Widget& widget, double x, double y, guint button) {
  int wx, wy;
  toWindow(widget, x, y, wx, wy);
  const guint state = button == 1 ? GDK_BUTTON1_MASK : button == 2 ? GDK_BUTTON2_MASK : GDK_BUTTON3_MASK;
  gdk_test_simulate_button(toplevelGdk(), wx, wy, button, GdkModifierType(state), GDK_BUTTON_RELEASE);
  pressedButton_ = 0;
  flush();
}

void UiTest::clickAt(Gtk::Widget& widget, double x, double y, guint button) {
  press(widget, x, y, button);
  release(widget, x, y, button);
}

// Aims at the middle of the allocation: a widget of 101 by 31 is hit at 50.5, 15.5, which toWindow
// cuts to 50, 15.
void UiTest::click(Gtk::Widget& widget, guint button) {
  const auto a = widget.get_allocation();
  clickAt(widget, a.get_width() / 2.0, a.get_height() / 2.0, button);
}

// Builds the motion event by hand. Window and root coordinates must describe the same point, as
// handlers may read either. XSync ensures the server has taken the event, but the widget sees it
// when the loop next runs, so drag flushes after each call. The real pointer stays where it was.
void UiTest::sendMotion(int wx, int wy, guint state) {
  GdkWindow* gdk = toplevelGdk();
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk));
  int rootX = 0, rootY = 0;
  gdk_window_get_root_coords(gdk, wx, wy, &rootX, &rootY);
  XEvent event{};
  event.xmotion.type = MotionNotify;
  event.xmotion.display = display;
  event.xmotion.window = GDK_WINDOW_XID(gdk);
  event.xmotion.root = DefaultRootWindow(display);
  event.xmotion.subwindow = None;
  event.xmotion.time = CurrentTime;
  event.xmotion.x = wx;
  event.xmotion.y = wy;
  event.xmotion.x_root = rootX;
  event.xmotion.y_root = rootY;
  event.xmotion.state = state;
  event.xmotion.is_hint = NotifyNormal;
  event.xmotion.same_screen = True;
  XSendEvent(display, event.xmotion.window, True, PointerMotionMask | ButtonMotionMask, &event);
  XSync(display, False);
}

void UiTest::drag(Gtk::Widget& widget, double fromX, double fromY, double toX, double toY, int steps) {
  press(widget, fromX, fromY, 1);
  // At least one step, or the division below would be by zero.
  steps = std::max(1, steps);
  for (int i = 1; i <= steps; ++i) {
    // Runs from 1 / steps to exactly 1, so the last motion lands on the target before the release:
    // 0 to 80 in 8 steps visits 10, 20 and so on up to 80. The position is translated anew each
    // time, which keeps it right if the widget itself moves during the drag.
    const double t = static_cast<double>(i) / steps;
    int wx, wy;
    toWindow(widget, fromX + (toX - fromX) * t, fromY + (toY - fromY) * t, wx, wy);
    sendMotion(wx, wy, Button1Mask);
    flush();
  }
  release(widget, toX, toY, 1);
}

void UiTest::scroll(Gtk::Widget& widget, double x, double y, int steps) {
  int wx, wy;
  toWindow(widget, x, y, wx, wy);
  // X reports wheel notches as clicks of button 4 (up) and 5 (down). Steps of -3 give three clicks
  // of button 4, and 0 sends nothing.
  const guint button = steps < 0 ? 4 : 5;
  for (int i = 0; i < std::abs(steps); ++i) {
    gdk_test_simulate_button(toplevelGdk(), wx, wy, button, GdkModifierType(0), GDK_BUTTON_PRESS);
    gdk_test_simulate_button(toplevelGdk(), wx, wy, button, GdkModifierType(0), GDK_BUTTON_RELEASE);
    flush();
  }
}

void UiTest::key(guint keyval, GdkModifierType modifiers) {
  gdk_test_simulate_key(toplevelGdk(), -1, -1, keyval, modifiers, GDK_KEY_PRESS);
  // Lets the press take full effect, such as a change of focus, before the release is sent.
  flush();
  gdk_test_simulate_key(toplevelGdk(), -1, -1, keyval, modifiers, GDK_KEY_RELEASE);
  flush();
}

namespace {

// State handed through GTK's untyped callback pointer. The name is borrowed and must outlive the
// walk.
struct Search {
  const std::string* name;
  GtkWidget* found = nullptr;
};

// Depth first, testing a widget before its children. gtk_container_forall can't be stopped, so
// once something is found the remaining calls return at once. It also visits children that
// containers made for themselves. A widget without a name of its own answers its type name, such
// as "GtkButton".
void visit(GtkWidget* widget, gpointer data) {
  auto* search = static_cast<Search*>(data);
  if (search->found) return;
  if (*search->name == gtk_widget_get_name(widget)) {
    search->found = widget;
    return;
  }
  if (GTK_IS_CONTAINER(widget)) gtk_container_forall(GTK_CONTAINER(widget), visit, data);
}

}  // namespace

// The root itself is tested too. Null means either no match or no window.
Gtk::Widget* UiTest::find(const std::string& name, Gtk::Widget* root) {
  if (root == nullptr) root = window_.get();
  if (root == nullptr) return nullptr;
  Search search{&name};
  visit(root->gobj(), &search);
  return search.found ? Glib::wrap(search.found) : nullptr;
}

// Draws into memory instead of copying the screen, so windows on top don't matter. With no widget
// at all, the answer is a transparent image of 1 by 1.
Cairo::RefPtr<Cairo::ImageSurface> UiTest::snapshot(Gtk::Widget* widget) {
  flush();
  if (widget == nullptr && window_) widget = window_->get_child();
  const auto a = widget ? widget->get_allocation() : Gtk::Allocation(0, 0, 1, 1);
  auto image =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, std::max(1, a.get_width()), std::max(1, a.get_height()));
  if (widget) {
    auto cr = Cairo::Context::create(image);
    gtk_widget_draw(widget->gobj(), cr->cobj());
  }
  image->flush();
  return image;
}

// Reads four bytes per pixel. Points outside the image and fully transparent pixels both give
// Color(0). Otherwise premultiplication is undone with rounding: 0x80400000 has opacity 128 and
// red 64, and (16320 + 64) / 128 makes the red 128.
Color UiTest::pixel(const Cairo::RefPtr<Cairo::ImageSurface>& image, int x, int y) {
  image->flush();
  if (x < 0 || y < 0 || x >= image->get_width() || y >= image->get_height()) return Color(0);
  const unsigned char* row = image->get_data() + y * image->get_stride();
  std::uint32_t premultiplied;
  std::memcpy(&premultiplied, row + x * 4, 4);
  const int a = static_cast<int>(premultiplied >> 24);
  if (a == 0) return Color(0);
  auto channel = [a](std::uint32_t v) { return static_cast<int>((v * 255 + a / 2) / a); };
  return Color::fromArgb(a, channel((premultiplied >> 16) & 0xFF), channel((premultiplied >> 8) & 0xFF),
                         channel(premultiplied & 0xFF));
}

std::string UiTest::savePng(const Cairo::RefPtr<Cairo::ImageSurface>& image, const std::string& label) {
  const char* configured = g_getenv("LUMAREX_TEST_ARTIFACTS");
  const std::filesystem::path dir = configured ? configured : "artifacts/ui";
  std::filesystem::create_directories(dir);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "snapshot";
  // Parameterised tests have slashes in their names, which would read as folders:
  // "Sizes/ViewTest.Draws/0" becomes "Sizes_ViewTest.Draws_0". Saving the same label twice in one
  // test replaces the first file.
  std::replace(name.begin(), name.end(), '/', '_');
  const std::filesystem::path path = dir / (name + "-" + label + ".png");
  if (!writePngFile(image, path)) ADD_FAILURE() << "could not write " << path;
  return path.string();
}

void UiTest::saveScreenshot(const Cairo::RefPtr<Cairo::ImageSurface>& image, const std::string& label) {
#if LUMAREX_SCREENSHOT_FILES
  savePng(image, label);
#else
  (void)image;
  (void)label;
#endif
}

void UiTest::expectCleanLayout(Gtk::Widget* root) {
  flush();
  if (root == nullptr && window_) root = window_->get_child();
  // A fatal assertion leaves this function alone; the calling test goes on.
  ASSERT_NE(root, nullptr) << "nothing is shown";
  const auto problems = layoutProblems(*root);
  EXPECT_TRUE(problems.empty()) << "layout problems:\n" << describe(problems);
}

}  // namespace lumarex::testing
