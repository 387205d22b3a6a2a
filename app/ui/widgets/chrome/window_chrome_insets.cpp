/*
 * Carries window inset data down the widget tree and lets widgets follow it. A scope stores the
 * data and signals changes; a watcher walks up the parents to the nearest scope, subscribes to it
 * and passes new data to its callback. The override is a scope fed by its own watcher, so a change
 * above travels through it to the watchers below.
 */
#include "ui/widgets/chrome/window_chrome_insets.hpp"

namespace lumarex::ui {

WindowChromeInsets::WindowChromeInsets(WindowChromeInsetData data, WindowChrome* chrome)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), data_(data), chrome_(chrome) {
  set_hexpand(true);
  set_vexpand(true);
}

void WindowChromeInsets::setChild(Gtk::Widget* child) {
  if (child_ != nullptr) remove(*child_);
  child_ = child;
  if (child_ != nullptr) {
    pack_start(*child_, true, true);
    child_->show();
  }
}

void WindowChromeInsets::setData(const WindowChromeInsetData& data) {
  if (data == data_) return;
  data_ = data;
  changed_.emit();
}

WindowChromeInsets* WindowChromeInsets::scopeAbove(const Gtk::Widget& widget) {
  // Starts at the parent so that an override finds the scope above it, not itself.
  for (const Gtk::Widget* w = widget.get_parent(); w != nullptr; w = w->get_parent()) {
    if (auto* scope = dynamic_cast<const WindowChromeInsets*>(w)) return const_cast<WindowChromeInsets*>(scope);
  }
  return nullptr;
}

WindowChromeInsetData WindowChromeInsets::of(const Gtk::Widget& widget) {
  const WindowChromeInsets* scope = scopeAbove(widget);
  return scope ? scope->data() : WindowChromeInsetData::none();
}

WindowChrome& WindowChromeInsets::chromeOf(const Gtk::Widget& widget) {
  const WindowChromeInsets* scope = scopeAbove(widget);
  return scope ? scope->chrome() : WindowChrome::instance();
}

InsetsWatcher::InsetsWatcher(Gtk::Widget& owner, std::function<void(const WindowChromeInsetData&)> onChange)
    : owner_(owner), onChange_(std::move(onChange)) {
  // The owner may have no parent yet, so the search is repeated when it is placed, moved or
  // mapped.
  owner_.signal_hierarchy_changed().connect(sigc::hide(sigc::mem_fun(*this, &InsetsWatcher::rescan)));
  owner_.signal_parent_changed().connect(sigc::hide(sigc::mem_fun(*this, &InsetsWatcher::rescan)));
  owner_.signal_map().connect(sigc::mem_fun(*this, &InsetsWatcher::rescan));
}

InsetsWatcher::~InsetsWatcher() {
  scopeChanged_.disconnect();
}

void InsetsWatcher::rescan() {
  WindowChromeInsets* scope = WindowChromeInsets::scopeAbove(owner_);
  if (scope != scope_) {
    scopeChanged_.disconnect();
    scope_ = scope;
    if (scope_ != nullptr)
      scopeChanged_ = scope_->signal_data_changed().connect(sigc::mem_fun(*this, &InsetsWatcher::update));
  }
  update();
}

void InsetsWatcher::update() {
  WindowChromeInsetData data = scope_ ? scope_->data() : WindowChromeInsetData::none();
  // reported_ lets the first report through even when it equals the default data_.
  if (reported_ && data == data_) return;
  reported_ = true;
  data_ = data;
  if (onChange_) onChange_(data_);
}

WindowChromeInsetsOverride::WindowChromeInsetsOverride(bool ignoreLeft, bool ignoreRight, Gtk::Widget* child)
    : ignoreLeft_(ignoreLeft), ignoreRight_(ignoreRight), watcher_(*this, [this](const WindowChromeInsetData& above) {
        // Set before the data, because setData() signals dependents that may ask chromeOf() at
        // once. With left 70 and right 20 above, ignoreLeft_ alone publishes 0 and 20.
        setChrome(&WindowChromeInsets::chromeOf(*this));
        setData(above.copyWith(ignoreLeft_ ? 0 : above.left, ignoreRight_ ? 0 : above.right));
      }) {
  setChild(child);
  watcher_.rescan();
}

}  // namespace lumarex::ui
