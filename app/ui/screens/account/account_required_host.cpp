/*
 * Packs the child to fill the box and, on each change signal of the auth provider, raises a
 * counter and asks for a new layout without touching the child.
 */
#include "ui/screens/account/account_required_host.hpp"

#include "providers/auth_provider.hpp"

namespace lumarex::ui {

AccountRequiredHost::AccountRequiredHost(Gtk::Widget& child, AuthProvider& auth) : Gtk::Box(Gtk::ORIENTATION_VERTICAL) {
  set_name("AccountRequiredHost");
  pack_start(child, true, true);
  child.show();
  auth.signal_changed().connect(sigc::mem_fun(*this, &AccountRequiredHost::onSessionChanged));
}

void AccountRequiredHost::onSessionChanged() {
  ++rebuilds_;
  queue_resize();
}

}  // namespace lumarex::ui
