// The harness itself: real events reach the right widgets, names find them,
// snapshots show what is on screen.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdkkeysyms.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/entry.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/scrolledwindow.h>

#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

class HarnessTest : public UiTest {};

TEST_F(HarnessTest, ClickReachesTheButtonUnderThePointerOnly) {
  Gtk::Box box(Gtk::ORIENTATION_HORIZONTAL);
  Gtk::Button left("left"), right("right");
  left.set_name("left");
  right.set_name("right");
  // Both buttons expand and share the 400 pixels side by side, so a press at the wrong place would
  // show up in the other counter.
  box.pack_start(left, true, true);
  box.pack_start(right, true, true);
  int leftClicks = 0, rightClicks = 0;
  left.signal_clicked().connect([&] { ++leftClicks; });
  right.signal_clicked().connect([&] { ++rightClicks; });
  show(box, 400, 100);
  ASSERT_EQ(find("right"), &right);
  click(right);
  EXPECT_EQ(rightClicks, 1);
  EXPECT_EQ(leftClicks, 0);
  click(left);
  EXPECT_EQ(leftClicks, 1);
}

TEST_F(HarnessTest, KeysReachTheFocusedEntry) {
  Gtk::Entry entry;
  entry.set_name("field");
  show(entry, 300, 40);
  // Focus belongs to a toplevel, so the entry has to be in the shown window before it can take it.
  entry.grab_focus();
  for (guint k : {GDK_KEY_h, GDK_KEY_i}) key(k);
  EXPECT_EQ(entry.get_text(), "hi");
  key(GDK_KEY_BackSpace);
  EXPECT_EQ(entry.get_text(), "h");
}

TEST_F(HarnessTest, DragDeliversMotionWithTheButtonHeld) {
  Gtk::EventBox area;
  area.set_name("area");
  // An event box gets the events its mask asks for. BUTTON1_MOTION_MASK delivers motion while the
  // first button is down, which is why the drag has to hold it.
  area.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON1_MOTION_MASK);
  double pressX = -1, lastX = -1, releaseX = -1;
  int motions = 0;
  area.signal_button_press_event().connect([&](GdkEventButton* e) {
    pressX = e->x;
    return true;
  });
  area.signal_motion_notify_event().connect([&](GdkEventMotion* e) {
    // The state of a motion event tells which buttons were held as it happened; motions without
    // the button are not counted.
    if (e->state & GDK_BUTTON1_MASK) {
      ++motions;
      lastX = e->x;
    }
    return true;
  });
  area.signal_button_release_event().connect([&](GdkEventButton* e) {
    releaseX = e->x;
    return true;
  });
  show(area, 300, 100);
  drag(area, 20, 50, 220, 50, 5);
  EXPECT_DOUBLE_EQ(pressX, 20);
  EXPECT_GE(motions, 2);  // GDK may fold motions that come within one frame
  // Folding drops positions in between but keeps the newest one, so the end of the drag is exact
  // even when the number of motions is not.
  EXPECT_DOUBLE_EQ(lastX, 220);
  EXPECT_DOUBLE_EQ(releaseX, 220);
}

TEST_F(HarnessTest, ScrollMovesAScrolledView) {
  Gtk::ScrolledWindow scroller;
  Gtk::DrawingArea tall;
  // 2000 pixels in a view of 200 leave about 1800 to scroll, so neither step below runs into the
  // lower end.
  tall.set_size_request(200, 2000);
  scroller.add(tall);
  show(scroller, 200, 200);
  auto adjustment = scroller.get_vadjustment();
  EXPECT_DOUBLE_EQ(adjustment->get_value(), 0.0);
  scroll(scroller, 100, 100, 3);
  // The adjustment may move in a later frame, so the test waits for the change and does not read
  // the value at once.
  EXPECT_TRUE(pumpUntil([&] { return adjustment->get_value() > 0.0; }));
  const double down = adjustment->get_value();
  // One step back after three steps down: the value has to fall below the earlier one, not reach
  // zero.
  scroll(scroller, 100, 100, -1);
  EXPECT_TRUE(pumpUntil([&] { return adjustment->get_value() < down; }));
}

TEST_F(HarnessTest, SnapshotProbesTheDrawnColours) {
  Gtk::DrawingArea area;
  area.signal_draw().connect([](const Cairo::RefPtr<Cairo::Context>& cr) {
    cr->set_source_rgb(1, 0, 0);
    cr->rectangle(0, 0, 50, 100);
    cr->fill();
    cr->set_source_rgba(0, 0, 1, 0.5);
    cr->rectangle(50, 0, 50, 100);
    cr->fill();
    return true;
  });
  show(area, 100, 100);
  const auto image = snapshot(&area);
  EXPECT_EQ(image->get_width(), 100);
  EXPECT_EQ(hexColor(pixel(image, 10, 10)), "0xFFFF0000");
  // Half alpha is 0.5 * 255 = 127.5, rounded to 0x80. Cairo stores the blue premultiplied, so
  // turning it back to 0xFF can be off by one, hence the tolerance.
  EXPECT_LE(colorDistance(pixel(image, 75, 10), Color(0x800000FF)), 1) << hexColor(pixel(image, 75, 10));
  const std::string path = savePng(image, "probe");
  EXPECT_TRUE(g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) << path;
  // The file holds the same colours, the half-transparent half unpremultiplied.
  GError* error = nullptr;
  GdkPixbuf* read = gdk_pixbuf_new_from_file(path.c_str(), &error);
  ASSERT_NE(read, nullptr) << (error ? error->message : path);
  ASSERT_EQ(gdk_pixbuf_get_width(read), 100);
  ASSERT_EQ(gdk_pixbuf_get_height(read), 100);
  // The reader below steps four bytes for each pixel, which holds just for an image with an alpha
  // channel.
  ASSERT_TRUE(gdk_pixbuf_get_has_alpha(read));
  auto at = [&](int x, int y) {
    // Rows may be padded, so the row offset comes from the rowstride and not from width * 4.
    const guchar* p = gdk_pixbuf_get_pixels(read) + y * gdk_pixbuf_get_rowstride(read) + x * 4;
    // The pixbuf stores red, green, blue, alpha, while fromArgb takes alpha first, so p[3] leads.
    return Color::fromArgb(p[3], p[0], p[1], p[2]);
  };
  EXPECT_EQ(hexColor(at(10, 90)), "0xFFFF0000");
  EXPECT_LE(colorDistance(at(75, 90), Color(0x800000FF)), 1) << hexColor(at(75, 90));
  g_object_unref(read);
}

TEST_F(HarnessTest, EnvironmentIsPinned) {
  Gtk::Box box;
  show(box, 50, 50);
  EXPECT_STREQ(g_getenv("GDK_BACKEND"), "x11");
  EXPECT_EQ(box.get_scale_factor(), 1);
  gchar* font = nullptr;
  g_object_get(gtk_settings_get_default(), "gtk-font-name", &font, nullptr);
  EXPECT_STREQ(font, "DejaVu Sans 10");
  // g_object_get hands out a copy of the string, which the caller has to free.
  g_free(font);
  // GLib takes the home directory from HOME when it is set, so the marker in the path shows that
  // HOME points to a directory of the tests.
  EXPECT_NE(std::string(g_get_home_dir()).find("lumarex-ui-"), std::string::npos);
}

}  // namespace
}  // namespace lumarex::testing
