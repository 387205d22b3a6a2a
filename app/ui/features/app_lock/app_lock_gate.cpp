/*
 * Chooses what lies in the root's lock-gate layer: the lock screen, the privacy cover or nothing.
 * AppLockGate::update() runs once at construction and again on each change of the lock, and opens
 * or closes the lock screen as it enters or leaves the layer.
 */
#include "ui/features/app_lock/app_lock_gate.hpp"

#include "themes/theme_css.hpp"

namespace lumarex::ui {

PrivacyCover::PrivacyCover(Glib::RefPtr<Gdk::Pixbuf> icon) : icon_(std::move(icon), 72) {
  set_name("privacy-cover");
  get_style_context()->add_class(css_class::page);
  icon_.set_valign(Gtk::ALIGN_CENTER);
  pack_start(icon_, true, true);
  icon_.show();
}

bool PrivacyCover::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  get_style_context()->render_background(cr, 0, 0, get_allocated_width(), get_allocated_height());
  return Gtk::Box::on_draw(cr);
}

AppLockGate::AppLockGate(AppRoot& root, AppLockScreen::Services services)
    : root_(root), lock_(services.lock), screen_(root.localeScope(), services), cover_(services.icon) {
  changed_ = lock_.signal_changed().connect([this] { update(); });
  update();
}

AppLockGate::~AppLockGate() {
  changed_.disconnect();
  Gtk::Widget* shown = root_.lockGate();
  // Clears the layer only when it holds one of this gate's widgets, before those members are
  // destroyed.
  if (shown == &screen_ || shown == &cover_) root_.setLockGate(nullptr);
  screen_.close();
}

void AppLockGate::update() {
  Gtk::Widget* wanted = nullptr;
  if (lock_.locked()) {
    wanted = &screen_;
  } else if (lock_.covered()) {
    wanted = &cover_;
  }
  if (root_.lockGate() == wanted) return;
  // The screen closes before it leaves the layer and opens after it has entered, because open()
  // takes the focus.
  if (wanted != &screen_) screen_.close();
  root_.setLockGate(wanted);
  if (wanted == &screen_) screen_.open();
}

// The gate keeps references to nobody_, clock_ and timers_, so they are declared before it and
// destroyed after it.
AppLockGateHost::AppLockGateHost(Gtk::Widget& child, AppRoot& root, DeviceAppLockProvider& lock,
                                 const SignedInFacts* session, Glib::RefPtr<Gdk::Pixbuf> icon)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      gate_(root,
            AppLockScreen::Services{lock, session != nullptr ? *session : nobody_, clock_, timers_, std::move(icon)}) {
  set_name("AppLockGateHost");
  pack_start(child, true, true);
  child.show();
}

}  // namespace lumarex::ui
