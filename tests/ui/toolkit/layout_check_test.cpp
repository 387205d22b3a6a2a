// The layout check on small screens, each built to show one fault or none.
#include "ui/support/layout_check.hpp"

#include <atkmm/object.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/switch.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

using Kind = LayoutProblem::Kind;

// An overlay that places its one overlaid child at `place`, whatever that
// child asks for.
class Placed : public Gtk::Overlay {
 public:
  Placed(Gtk::Widget& child, Gdk::Rectangle place) : place_(place) {
    // An overlaid child adds nothing to the overlay's own size request, so the base gives it one.
    base_.set_size_request(200, 100);
    add(base_);
    add_overlay(child);
    // Before the default handler, which would answer first otherwise. A
    // negative x counts from the right edge.
    signal_get_child_position().connect(
        [this](Gtk::Widget*, Gdk::Rectangle& at) {
          at = place_;
          // Changes the copy in `at` and leaves place_ negative, so the offset is worked out again
          // at each allocation. In an overlay 500 wide, -20 becomes 480, and a child 60 wide ends
          // at 540, 40 past the edge.
          if (at.get_x() < 0) at.set_x(get_allocated_width() + at.get_x());
          // True ends the emission, so the default handler cannot put its own position over this
          // one.
          return true;
        },
        false);
  }

 private:
  Gtk::Box base_;
  Gdk::Rectangle place_;
};

// A screen and what the check should find on it: each problem as its kind
// and the name of the widget.
struct Screen {
  const char* name;
  // A function and not a widget: the table is filled before main, when GTK is not initialized yet,
  // so the widgets are made when the test runs.
  std::function<std::unique_ptr<Gtk::Widget>()> build;
  // Compared as a list, so the order in which the check reports the problems counts too.
  std::vector<std::pair<Kind, std::string>> expected;
};

// GoogleTest finds this by its name and argument type and uses it to print the parameter in its
// messages.
void PrintTo(const Screen& screen, std::ostream* os) {
  *os << screen.name;
}

// Makes a managed widget: the container it is added to becomes its owner, so the plain pointer
// must not be deleted.
template <typename T, typename... Args>
T* named(const char* name, Args&&... args) {
  auto* widget = Gtk::manage(new T(std::forward<Args>(args)...));
  widget->set_name(name);
  return widget;
}

// Top and height stay fixed at 10 and 30, so the screens vary just the horizontal place, where
// their faults are.
std::unique_ptr<Gtk::Widget> placed(Gtk::Widget* child, int x, int width) {
  auto overlay = std::make_unique<Placed>(*child, Gdk::Rectangle(x, 10, width, 30));
  overlay->set_name("overlay");
  return overlay;
}

Gtk::Label* longLabel(const char* name) {
  return named<Gtk::Label>(name, "A rather long line of text");
}

const Screen kScreens[] = {
    {"clean",
     [] {
       auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
       box->pack_start(*named<Gtk::Label>("title", "Title"), false, false);
       box->pack_start(*named<Gtk::Button>("ok", "OK"), false, false);
       auto* toggle = named<Gtk::Switch>("toggle");
       // A switch shows no text a name could come from, so it needs an accessible name; the screen
       // "unnamed_controls" has the same switch without one.
       toggle->get_accessible()->set_name("Sync");
       box->pack_start(*toggle, false, false);
       auto* field = named<Gtk::Entry>("field");
       field->get_accessible()->set_name("Album name");
       box->pack_start(*field, false, false);
       // A drawing that takes no input is decoration.
       box->pack_start(*named<Gtk::DrawingArea>("picture"), false, false);
       return box;
     },
     {}},
    {"child_past_the_right_edge", [] { return placed(named<Gtk::Box>("stray"), -20, 60); }, {{Kind::clipped, "stray"}}},
    {"label_narrower_than_its_text",
     [] { return placed(longLabel("long"), 10, 40); },
     {{Kind::overflowingText, "long"}}},
    {"label_that_fits_beside_its_margin",
     [] {
       auto* label = named<Gtk::Label>("short", "Title");
       // Of the 150 pixels given, the margin takes 100 and leaves 50 for a short word. The text
       // fits, so the margin must not be reported as missing room.
       label->set_margin_end(100);
       return placed(label, 10, 150);
     },
     {}},
    {"ellipsized_label",
     [] {
       auto* label = longLabel("long");
       // The same text and the same 40 pixels as the label reported above; being ellipsized is
       // what makes it acceptable.
       label->set_ellipsize(Pango::ELLIPSIZE_END);
       return placed(label, 10, 40);
     },
     {}},
    {"wrapping_label",
     [] {
       auto* label = longLabel("long");
       // A wrapped label needs a width for its longest word, not for the whole line.
       label->set_line_wrap(true);
       return placed(label, 10, 60);
     },
     {}},
    {"button_narrower_than_its_text",
     [] { return placed(named<Gtk::Button>("wide", "Delete everything"), 10, 40); },
     {{Kind::overflowingText, "wide"}, {Kind::overflowingText, ""}}},
    {"unnamed_controls",
     [] {
       auto box = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL, 4);
       box->pack_start(*named<Gtk::Switch>("toggle"), false, false);
       box->pack_start(*named<Gtk::Entry>("field"), false, false);
       auto* icon = named<Gtk::Button>("icon");
       icon->set_image_from_icon_name("view-more-symbolic");
       box->pack_start(*icon, false, false);
       auto* canvas = named<Gtk::DrawingArea>("canvas");
       canvas->set_size_request(40, 40);
       // Asking for button presses is what makes this drawing a control that needs a name, unlike
       // "picture" in the clean screen.
       canvas->add_events(Gdk::BUTTON_PRESS_MASK);
       box->pack_start(*canvas, false, false);
       return box;
     },
     {{Kind::unnamedControl, "toggle"},
      {Kind::unnamedControl, "field"},
      {Kind::unnamedControl, "icon"},
      {Kind::unnamedControl, "canvas"}}},
    {"scrolled_content",
     [] {
       auto scroller = std::make_unique<Gtk::ScrolledWindow>();
       auto* tall = named<Gtk::Box>("tall");
       // Far taller than the window, yet no fault, because the scroller lets the user reach the
       // rest.
       tall->set_size_request(150, 2000);
       scroller->add(*tall);
       return scroller;
     },
     {}},
    {"hidden_child_past_the_edge",
     [] {
       auto* stray = named<Gtk::Box>("stray");
       auto overlay = placed(stray, -20, 60);
       // Placed like the stray box that is reported as clipped, but left out by show_all, so it
       // stays hidden and must not be reported.
       stray->set_no_show_all(true);
       return overlay;
     },
     {}},
};

class LayoutCheckTest : public UiTest, public ::testing::WithParamInterface<Screen> {};

// The widget's own name: the last step of the path, after the type.
std::string widgetName(const std::string& path) {
  // Without a separator the whole path is the last step. "Box#a > Button#wide" gives "Button#wide"
  // here and "wide" below; a step without '#' gives an empty name, as for the label inside the too
  // narrow button.
  const std::string last = path.substr(path.rfind(" > ") == std::string::npos ? 0 : path.rfind(" > ") + 3);
  const auto hash = last.find('#');
  return hash == std::string::npos ? "" : last.substr(hash + 1);
}

TEST_P(LayoutCheckTest, FindsExactlyTheFaultsOfTheScreen) {
  auto view = GetParam().build();
  show(*view, 500, 200);
  std::vector<std::pair<Kind, std::string>> found;
  const auto problems = layoutProblems(*view);
  for (const auto& problem : problems) found.emplace_back(problem.kind, widgetName(problem.widget));
  // An equal list is asked for, so an extra problem fails the test just as a missing one does; the
  // description goes into the message.
  EXPECT_EQ(found, GetParam().expected) << describe(problems);
}

// The screen's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Screens, LayoutCheckTest, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumarex::testing
