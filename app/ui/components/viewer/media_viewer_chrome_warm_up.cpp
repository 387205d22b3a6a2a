/*
 * Builds the controls of the media viewer in an off-screen window and draws them once into a
 * throwaway image, so that first-time costs such as rasterising glyphs are paid during idle time.
 * One idle callback does the work, and two flags shared by the whole process record that it was
 * requested and that it finished.
 */
#include "ui/components/viewer/media_viewer_chrome_warm_up.hpp"

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/offscreenwindow.h>

#include <memory>
#include <string>

#include "ui/components/catalogue.hpp"
#include "ui/components/media_overlay/media_overlay_action_bar.hpp"
#include "ui/components/media_overlay/media_overlay_corner_menu.hpp"
#include "ui/components/viewer/media_viewer_navigation_button.hpp"
#include "ui/components/viewer/media_viewer_top_bar.hpp"

namespace lumarex::ui {
namespace {

// Stays set after a successful run, so the drawing happens at most once; only a callback that
// finds its token dead clears it.
bool scheduled = false;
bool warm = false;

// Every printable ASCII character, so that the glyphs of any file name and
// date are rasterised in the bar's fonts.
std::string printableAscii() {
  std::string text;
  for (char c = ' '; c <= '~'; ++c) text += c;
  return text;
}

void drawChromeOffScreen(LocaleScope& scope) {
  const auto& text = catalogueOf(scope);
  Gtk::OffscreenWindow window;
  Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
  window.add(column);

  MediaViewerTopBarProps top;
  top.title = printableAscii();
  top.subtitle = printableAscii();
  MediaViewerTopBar topBar(scope, std::move(top));
  column.pack_start(topBar, false, false);

  // Both states of the slideshow button.
  MediaOverlayActionBarProps bar;
  bar.flags.showSlideshow = true;
  bar.flags.showFavorite = true;
  bar.positionLabel = text.mediaViewerPosition(1, 50) + printableAscii();
  MediaOverlayActionBar stopped(scope, bar);
  bar.flags.slideshowRunning = true;
  bar.flags.isFavorite = true;
  MediaOverlayActionBar running(scope, bar);
  column.pack_start(stopped, false, false);
  column.pack_start(running, false, false);

  // Declared before the menu that points to it, so it is destroyed after the menu.
  MediaOverlayMenuController controller;
  MediaOverlayCornerMenuProps corner;
  corner.controller = &controller;
  MediaOverlayCornerMenu cornerMenu(scope, std::move(corner));
  column.pack_start(cornerMenu, false, false);

  MediaViewerNavigationButton previous(scope, false);
  MediaViewerNavigationButton next(scope, true);
  column.pack_start(previous, false, false);
  column.pack_start(next, false, false);

  window.show_all();
  // Forces the layout now, since no main loop iteration runs between showing the window and
  // reading its size.
  window.check_resize();
  const int width = std::max(1, window.get_allocated_width());
  const int height = std::max(1, window.get_allocated_height());
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
  window.remove();
}

}  // namespace

void warmMediaViewerChrome(LocaleScope& scope, LifeToken alive) {
  if (scheduled) return;
  scheduled = true;
  // The scope is captured by reference, so the token must be tested before it is used. A dead
  // token ends the attempt without drawing and lets a later call schedule another.
  Glib::signal_idle().connect_once(
      [&scope, alive] {
        if (!alive) {
          scheduled = false;
          return;
        }
        drawChromeOffScreen(scope);
        warm = true;
      },
      Glib::PRIORITY_LOW);
}

bool mediaViewerChromeWarm() {
  return warm;
}

}  // namespace lumarex::ui
