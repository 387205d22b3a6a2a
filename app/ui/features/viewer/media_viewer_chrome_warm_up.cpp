#include "ui/features/viewer/media_viewer_chrome_warm_up.hpp"

#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/offscreenwindow.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "ui/features/media_overlay/media_overlay_action_bar.hpp"
#include "ui/features/media_overlay/media_overlay_corner_menu.hpp"
#include "ui/features/viewer/media_viewer_content.hpp"
#include "ui/features/viewer/media_viewer_navigation_button.hpp"
#include "ui/features/viewer/media_viewer_top_bar.hpp"
#include "ui/widgets/catalogue.hpp"

namespace lumarex::ui {
namespace {

bool scheduled = false;
bool warm = false;

// Every printable ASCII character, so that the glyphs of any file name and
// date are rasterised in the bar's fonts.
std::string printableAscii() {
  std::string text;
  for (char c = ' '; c <= '~'; ++c) text += c;
  return text;
}

// Lays out and draws `widget` in a window of its own, off screen.
void drawOffScreen(Gtk::Widget& widget) {
  Gtk::OffscreenWindow window;
  window.add(widget);
  window.show_all();
  window.check_resize();
  const int width = std::max(1, window.get_allocated_width());
  const int height = std::max(1, window.get_allocated_height());
  auto surface = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, width, height);
  auto cr = Cairo::Context::create(surface);
  gtk_widget_draw(GTK_WIDGET(window.gobj()), cr->cobj());
  window.remove();
}

// One idle step each, so that no step holds the main loop for long.
const std::vector<void (*)(LocaleScope&)>& warmUpSteps() {
  static const std::vector<void (*)(LocaleScope&)> steps{
      [](LocaleScope& scope) {
        MediaViewerTopBarProps top;
        top.title = printableAscii();
        // As the viewer makes it, so that the language's date patterns are
        // built (milliseconds, once per process) before a viewer opens.
        AlbumMediaItem item;
        item.modifiedAt = localtime::fromClock(std::chrono::system_clock::now());
        top.subtitle = mediaViewerSubtitle(scope, printableAscii(), item);
        MediaViewerTopBar topBar(scope, std::move(top));
        drawOffScreen(topBar);
      },
      // Both states of the slideshow button.
      [](LocaleScope& scope) {
        MediaOverlayActionBarProps bar;
        bar.flags.showSlideshow = true;
        bar.flags.showFavorite = true;
        bar.positionLabel = catalogueOf(scope).mediaViewerPosition(1, 50) + printableAscii();
        MediaOverlayActionBar stopped(scope, bar);
        drawOffScreen(stopped);
      },
      [](LocaleScope& scope) {
        MediaOverlayActionBarProps bar;
        bar.flags = {.isFavorite = true, .slideshowRunning = true, .showFavorite = true, .showSlideshow = true};
        MediaOverlayActionBar running(scope, bar);
        drawOffScreen(running);
      },
      [](LocaleScope& scope) {
        MediaOverlayMenuController controller;
        MediaOverlayCornerMenuProps corner;
        corner.controller = &controller;
        MediaOverlayCornerMenu cornerMenu(scope, std::move(corner));
        MediaViewerNavigationButton previous(scope, false);
        MediaViewerNavigationButton next(scope, true);
        Gtk::Box column(Gtk::ORIENTATION_VERTICAL);
        column.pack_start(cornerMenu, false, false);
        column.pack_start(previous, false, false);
        column.pack_start(next, false, false);
        drawOffScreen(column);
      }};
  return steps;
}

}  // namespace

void warmMediaViewerChrome(LocaleScope& scope, LifeToken alive) {
  if (scheduled) return;
  scheduled = true;
  Glib::signal_idle().connect(
      [&scope, alive, step = std::size_t{0}]() mutable {
        if (!alive) {
          scheduled = false;
          return false;
        }
        warmUpSteps()[step++](scope);
        warm = step == warmUpSteps().size();
        return !warm;
      },
      Glib::PRIORITY_LOW);
}

bool mediaViewerChromeWarm() {
  return warm;
}

}  // namespace lumarex::ui
