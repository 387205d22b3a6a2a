// The actions at the end of a dialog, at widths that fit them on one line
// and widths that do not.
#include "ui/widgets/dialog_action_row.hpp"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/scrolledwindow.h>

#include <ostream>
#include <vector>

#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

struct RowCase {
  const char* name;
  int width;
  bool oneLine;
};

void PrintTo(const RowCase& c, std::ostream* os) {
  *os << c.name;
}

class DialogActionRowTest : public UiTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(DialogActionRowTest, ActionsStayWholeAndFlushWithTheEnd) {
  // The scroller asks for no more than the row's least width, so the window
  // can be narrower than the line of actions.
  Gtk::ScrolledWindow narrowable;
  narrowable.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  ui::DialogActionRow row;
  Gtk::Button cancel("Abbrechen"), confirm("Endgültig löschen");
  row.add(cancel);
  row.add(confirm);
  column.pack_start(row, false, false);
  narrowable.add(column);
  show(narrowable, GetParam().width, 200);
  expectCleanLayout();

  const auto rowBox = row.get_allocation();
  const auto a = cancel.get_allocation();
  const auto b = confirm.get_allocation();
  EXPECT_EQ(b.get_x() + b.get_width(), rowBox.get_x() + rowBox.get_width()) << "flush with the end";
  if (GetParam().oneLine) {
    EXPECT_EQ(a.get_y(), b.get_y());
    EXPECT_EQ(a.get_x() + a.get_width() + 8, b.get_x()) << "in the order given, 8 px apart";
  } else {
    EXPECT_EQ(a.get_x() + a.get_width(), rowBox.get_x() + rowBox.get_width());
    EXPECT_EQ(a.get_y() + a.get_height() + 8, b.get_y()) << "stacked in the order given";
  }
  // Neither action is squeezed below the width its text needs.
  for (Gtk::Button* action : {&cancel, &confirm}) {
    int minimum = 0, natural = 0;
    action->get_preferred_width(minimum, natural);
    EXPECT_EQ(action->get_allocated_width(), natural);
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, DialogActionRowTest,
                         ::testing::Values(RowCase{"wide", 400, true}, RowCase{"narrow", 200, false}),
                         [](const auto& info) { return std::string(info.param.name); });

class DialogActionRowHiddenTest : public UiTest {};

TEST_F(DialogActionRowHiddenTest, HiddenActionsTakeNoRoom) {
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  ui::DialogActionRow row;
  Gtk::Button first("First"), hidden("Hidden");
  row.add(first);
  row.add(hidden);
  column.pack_start(row, false, false);
  hidden.set_no_show_all(true);
  show(column, 300, 100);
  int minimum = 0, natural = 0;
  first.get_preferred_width(minimum, natural);
  EXPECT_EQ(row.lineWidth(), natural);
  EXPECT_EQ(first.get_allocation().get_x() + first.get_allocated_width(),
            row.get_allocation().get_x() + row.get_allocated_width());
}

}  // namespace
}  // namespace lumarex::testing
