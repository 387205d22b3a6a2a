#include "ui/support/layout_check.hpp"

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <sstream>

namespace lumarex::testing {

namespace {

std::string nameOf(GtkWidget* widget) {
  const char* name = gtk_widget_get_name(widget);
  const char* type = G_OBJECT_TYPE_NAME(widget);
  // GTK answers the type name when no name was set.
  if (name == nullptr || *name == '\0' || std::string(name) == type) return type;
  return std::string(type) + "#" + name;
}

// The allocation in the coordinates of the toplevel, so that widgets with
// and without a window of their own compare alike.
bool boundsInToplevel(GtkWidget* widget, GdkRectangle& bounds) {
  GtkWidget* toplevel = gtk_widget_get_toplevel(widget);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  int x = 0, y = 0;
  if (widget != toplevel && !gtk_widget_translate_coordinates(widget, toplevel, 0, 0, &x, &y)) return false;
  bounds = {x, y, allocation.width, allocation.height};
  return true;
}

bool inside(const GdkRectangle& inner, const GdkRectangle& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

std::string rect(const GdkRectangle& r) {
  std::ostringstream out;
  out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
  return out.str();
}

// The width the widget's content asks for: GTK's request includes the
// margins, its allocation does not.
int naturalWidth(GtkWidget* widget) {
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_width(widget, &minimum, &natural);
  return natural - gtk_widget_get_margin_start(widget) - gtk_widget_get_margin_end(widget);
}

// Whether the text of `widget` (a label, or any label inside it) gives way
// when it lacks room.
bool yields(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) {
    GtkLabel* label = GTK_LABEL(widget);
    return gtk_label_get_ellipsize(label) != PANGO_ELLIPSIZE_NONE || gtk_label_get_line_wrap(label);
  }
  bool any = false;
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr && !any; child = child->next) any = yields(GTK_WIDGET(child->data));
    g_list_free(children);
  }
  return any;
}

// A canvas: a widget that draws itself (a drawing area, or a widget class of
// ours straight on GtkWidget) and takes input, so a user can operate it.
bool isInteractiveCanvas(GtkWidget* widget) {
  const bool drawn = GTK_IS_DRAWING_AREA(widget) || G_TYPE_FROM_INSTANCE(widget) == GTK_TYPE_WIDGET ||
                     g_type_parent(G_TYPE_FROM_INSTANCE(widget)) == GTK_TYPE_WIDGET;
  if (!drawn || GTK_IS_CONTAINER(widget)) return false;
  return gtk_widget_get_can_focus(widget) || (gtk_widget_get_events(widget) & GDK_BUTTON_PRESS_MASK) != 0;
}

bool isControl(GtkWidget* widget) {
  // GtkButton covers toggles, checks, radios, links and menu buttons. Scroll
  // bars are left out: a screen reader names them by their role.
  return GTK_IS_BUTTON(widget) || GTK_IS_SWITCH(widget) || GTK_IS_ENTRY(widget) || GTK_IS_MENU_ITEM(widget) ||
         GTK_IS_COMBO_BOX(widget) || GTK_IS_SCALE(widget) || isInteractiveCanvas(widget);
}

std::string accessibleName(GtkWidget* widget) {
  AtkObject* accessible = gtk_widget_get_accessible(widget);
  const char* name = accessible ? atk_object_get_name(accessible) : nullptr;
  return name ? name : "";
}

struct Walk {
  std::vector<LayoutProblem> problems;

  void visit(GtkWidget* widget, const std::string& parentPath, bool parentScrolls) {
    if (!gtk_widget_get_visible(widget) || !gtk_widget_get_mapped(widget)) return;
    const std::string path = parentPath.empty() ? nameOf(widget) : parentPath + " > " + nameOf(widget);
    check(widget, path, parentScrolls);
    if (GTK_IS_CONTAINER(widget)) {
      const bool scrolls = GTK_IS_SCROLLABLE(widget);
      // Internal children too: a button's label is the text the user reads.
      GList* children = nullptr;
      gtk_container_forall(
          GTK_CONTAINER(widget),
          [](GtkWidget* child, gpointer list) {
            *static_cast<GList**>(list) = g_list_prepend(*static_cast<GList**>(list), child);
          },
          &children);
      children = g_list_reverse(children);
      for (GList* child = children; child != nullptr; child = child->next)
        visit(GTK_WIDGET(child->data), path, scrolls);
      g_list_free(children);
    }
  }

  void check(GtkWidget* widget, const std::string& path, bool parentScrolls) {
    GtkWidget* parent = gtk_widget_get_parent(widget);
    GdkRectangle bounds{};
    const bool placed = boundsInToplevel(widget, bounds) && bounds.width > 0 && bounds.height > 0;
    if (placed && parent != nullptr && !parentScrolls) {
      GdkRectangle outer{};
      if (boundsInToplevel(parent, outer) && !inside(bounds, outer))
        problems.push_back({LayoutProblem::Kind::clipped, path, rect(bounds) + " leaves its parent's " + rect(outer)});
    }
    if (placed && (GTK_IS_LABEL(widget) || GTK_IS_BUTTON(widget)) && !yields(widget)) {
      const int natural = naturalWidth(widget);
      if (natural > bounds.width) {
        std::ostringstream detail;
        detail << "needs " << natural << " px, has " << bounds.width;
        problems.push_back({LayoutProblem::Kind::overflowingText, path, detail.str()});
      }
    }
    if (isControl(widget) && accessibleName(widget).empty())
      problems.push_back({LayoutProblem::Kind::unnamedControl, path, "no accessible name"});
  }
};

const char* kindName(LayoutProblem::Kind kind) {
  switch (kind) {
    case LayoutProblem::Kind::clipped:
      return "clipped";
    case LayoutProblem::Kind::overflowingText:
      return "text overflows";
    case LayoutProblem::Kind::unnamedControl:
      return "unnamed control";
  }
  return "?";
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const LayoutProblem& problem) {
  return os << kindName(problem.kind) << ": " << problem.widget << " (" << problem.detail << ")";
}

std::vector<LayoutProblem> layoutProblems(Gtk::Widget& root) {
  Walk walk;
  walk.visit(root.gobj(), "", false);
  return walk.problems;
}

std::string describe(const std::vector<LayoutProblem>& problems) {
  std::ostringstream out;
  for (const auto& problem : problems) out << "  " << problem << "\n";
  return out.str();
}

}  // namespace lumarex::testing
