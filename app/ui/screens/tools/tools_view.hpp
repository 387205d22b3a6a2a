#pragma once

#include <gtkmm/box.h>

#include <memory>

#include "ui/features/settings/deferred_rebuild.hpp"
#include "ui/screens/tools/tools_menu.hpp"
#include "ui/toolkit/route.hpp"

namespace lumarex::ui {

class WindowChromeScreen;

// The tools page: the back button, the title, its subtitle and the tools
// menu; from a window 900 wide the menu sits on a card in a column at most
// 760 wide ("ToolsViewLandscape"), below that in one list between dividers
// ("ToolsViewPortrait"). It holds no state, so crossing 900 simply builds
// the other form at the next idle step.
class ToolsView : public Gtk::Box {
 public:
  static constexpr int kLandscapeFrom = 900;
  static constexpr int kColumnMaxWidth = 760;

  explicit ToolsView(ToolsServices services);
  ~ToolsView() override;

  // The full page the account menu pushes.
  static RouteConfig route(ToolsServices services);

  bool landscape() const { return landscape_; }

 protected:
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void place();
  std::unique_ptr<Gtk::Widget> buildLandscape();
  std::unique_ptr<Gtk::Widget> buildPortrait();

  ToolsServices services_;
  Gtk::Box slot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<WindowChromeScreen> screen_;
  std::unique_ptr<Gtk::Widget> form_;
  bool landscape_ = true;
  // The menu's texts are set once: a language change builds the form again.
  bool relabel_ = false;
  sigc::connection localeWatch_;
  DeferredRebuild rebuild_{[this] { place(); }};
};

}  // namespace lumarex::ui
