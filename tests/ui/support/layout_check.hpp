#pragma once

#include <gtkmm/widget.h>

#include <ostream>
#include <string>
#include <vector>

namespace lumarex::testing {

// One fault of a mounted screen that a user would see or a screen reader
// would stumble on.
struct LayoutProblem {
  enum class Kind {
    // The widget's allocation reaches outside its parent's: part of it is cut off.
    clipped,
    // A label or button is narrower than its text, which neither ellipsizes nor wraps.
    overflowingText,
    // A control a user can operate has no accessible name.
    unnamedControl,
  };

  Kind kind;
  // The widget's path from the root, by widget name or type.
  std::string widget;
  std::string detail;

  bool operator==(const LayoutProblem&) const = default;
};

std::ostream& operator<<(std::ostream& os, const LayoutProblem& problem);

// Walks the visible, mapped widgets below `root` (the root included) and
// answers every problem found, in tree order. Children of a scrollable
// (a viewport, a text view) may extend beyond it; they are not clipped.
std::vector<LayoutProblem> layoutProblems(Gtk::Widget& root);

// The problems, one per line, for a failure message.
std::string describe(const std::vector<LayoutProblem>& problems);

}  // namespace lumarex::testing
