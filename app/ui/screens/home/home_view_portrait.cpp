/*
 * Stacks three layers in one overlay: the content area at the bottom, a dark scrim that closes the
 * drawer when clicked, and a revealer holding the sidebar. update() places the widgets it is
 * handed, while openDrawer() and closeDrawer() drive the scrim and the revealer. The scrim is
 * added before the drawer because later overlays lie on top.
 */
#include "ui/screens/home/home_view_portrait.hpp"

#include "screen_logic/home/home_layout_rules.hpp"
#include "ui/toolkit/theme_host.hpp"

namespace lumarex::ui {

HomeViewPortrait::HomeViewPortrait() {
  set_name("home-portrait");
  add(area_);
  scrim_.set_name("home-drawer-scrim");
  scrim_.set_no_show_all(true);
  scrim_.signal_draw().connect(
      [](const Cairo::RefPtr<Cairo::Context>& cr) {
        setSourceColor(cr, Color(0x52000000));
        cr->paint();
        return false;
      },
      false);
  scrim_.signal_button_release_event().connect([this](GdkEventButton*) {
    closeDrawer();
    return true;
  });
  add_overlay(scrim_);
  drawer_.set_name("home-drawer");
  drawer_.set_halign(Gtk::ALIGN_START);
  drawer_.set_transition_type(Gtk::REVEALER_TRANSITION_TYPE_SLIDE_RIGHT);
  drawer_.set_transition_duration(home::kSidebarAnimationMs);
  drawer_.set_size_request(kDrawerWidth, -1);
  drawer_.set_reveal_child(false);
  drawer_.property_child_revealed().signal_changed().connect([this] {
    // Hidden once slid out, so that nothing of it takes input or focus.
    if (!drawer_.get_child_revealed() && !drawer_.get_reveal_child()) drawer_.hide();
  });
  add_overlay(drawer_);
  area_.show();
}

void HomeViewPortrait::update(Gtk::Widget* drawerSidebar, Gtk::Widget* content, Gtk::Widget* topBar,
                              bool fullWindowContent) {
  if (drawerSidebar != sidebar_) {
    // The sidebar may already have been moved to another parent, so it is taken out of the drawer
    // only if it is still there.
    if (sidebar_ && sidebar_->get_parent() == &drawer_) drawer_.remove();
    sidebar_ = drawerSidebar;
    if (sidebar_) {
      if (auto* parent = sidebar_->get_parent()) parent->remove(*sidebar_);
      drawer_.add(*sidebar_);
      sidebar_->show();
    }
  }
  area_.setTinted(!fullWindowContent);
  area_.place(content, fullWindowContent ? nullptr : topBar);
  if (fullWindowContent) closeDrawer();
}

void HomeViewPortrait::openDrawer() {
  if (sidebar_ == nullptr) return;
  scrim_.show();
  // A revealer animates only while mapped, so it is shown before the reveal starts.
  drawer_.show();
  drawer_.set_reveal_child(true);
}

void HomeViewPortrait::closeDrawer() {
  scrim_.hide();
  drawer_.set_reveal_child(false);
  // With nothing revealed yet there is no later change of child-revealed to hide the drawer, so it
  // is hidden here.
  if (!drawer_.get_child_revealed()) drawer_.hide();
}

}  // namespace lumarex::ui
