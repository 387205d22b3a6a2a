// lumarex-ui-gallery: the UI toolkit's pieces in one theme, for looking at
// them and for screenshots. A developer tool; not installed.
//
//   lumarex-ui-gallery [--theme NAME] [--language CODE] [--screenshot out.png]
//                      [--size WxH] [--dialog] [--message] [--dropdown]
//                      [--view grid|albums [--items N] [--layout NAME] [--folder DIR]]
//                      [--view album|viewer --dir DIR]
//                      [--caption TEXT] [--corner-menu] (the viewer's page
//                      captions and its corner-menu chrome)
//                      [--view export-library [--dir DIR]]
//                      [--view duplicates|cleanup --folder DIR] (its folders
//                      as the albums)
#include <gtk/gtk.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <clocale>
#include <cstdio>
#include <memory>
#include <string>

#include "core/async.hpp"
#include "l10n/app_localizations.hpp"
#include "themes/app_theme_variant.hpp"
#include "themes/lumarex_theme.hpp"
#include "ui/features/export_library/export_library_dialog.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/platform_brightness.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/desktop/export_dialogs.hpp"
#include "ui_gallery/gallery_album_view.hpp"
#include "ui_gallery/gallery_cleanup_view.hpp"
#include "ui_gallery/gallery_export_library.hpp"
#include "ui_gallery/gallery_grid_view.hpp"
#include "ui_gallery/gallery_map_view.hpp"
#include "ui_gallery/gallery_pages.hpp"

namespace lumarex {
namespace {

// Filled by parse and read by run. The defaults describe a plain start: the toolkit's page in the
// system's theme, in an open window, with no screenshot.
struct Options {
  AppThemeVariant variant = AppThemeVariant::system;
  std::string language = "en";
  std::string screenshot;
  int width = 960;
  int height = 640;
  bool dialog = false;
  bool message = false;
  bool dropdown = false;
  // "grid": the media listing instead of the toolkit's page.
  std::string view;
  // Its folder also serves the duplicates and cleanup views; its view and language are left alone
  // by parse and set by run on a copy.
  gallery::GridViewOptions grid;
  // Its dir is also the library of the export dialog.
  gallery::AlbumViewOptions album;
};

void usage() {
  std::fprintf(stderr,
               "usage: lumarex-ui-gallery [--theme NAME] [--language CODE] [--screenshot out.png] [--size WxH] "
               "[--dialog] [--message] [--dropdown] [--view grid|albums [--items N] [--layout list|standard|masonry|"
               "masonry_width|masonry_mixed] [--folder DIR]] [--view album|viewer --dir DIR [--caption TEXT] "
               "[--corner-menu]] [--view duplicates|cleanup --folder DIR] [--view export-library "
               "[--dir DIR]] [--view map]\n"
               "  themes:");
  for (AppThemeVariant v : kAppThemeVariants) std::fprintf(stderr, " %s", std::string(appThemeVariantName(v)).c_str());
  std::fprintf(stderr, "\n");
}

// Reads the arguments left to right, a later option replacing an earlier one. On false the options
// may be half filled, so main stops there instead of calling run.
bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read it as an option.
    // Gives null at the end of the line; each caller checks for that.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--theme") {
      const char* name = value();
      auto variant = name ? appThemeVariantFromName(name) : std::nullopt;
      if (!variant) {
        std::fprintf(stderr, "unknown theme: %s\n", name ? name : "(none)");
        return false;
      }
      options.variant = *variant;
    } else if (arg == "--language") {
      const char* code = value();
      if (!code || !isSupportedLocale(code)) {
        std::fprintf(stderr, "unknown language: %s\n", code ? code : "(none)");
        return false;
      }
      options.language = code;
    } else if (arg == "--screenshot") {
      const char* path = value();
      if (!path || !*path) return false;
      options.screenshot = path;
    } else if (arg == "--size") {
      const char* size = value();
      // Both numbers have to be read and lie in 100 to 8000: "960x640" passes, "960" and "90x640"
      // do not.
      if (!size || std::sscanf(size, "%dx%d", &options.width, &options.height) != 2 || options.width < 100 ||
          options.height < 100 || options.width > 8000 || options.height > 8000)
        return false;
    } else if (arg == "--dialog") {
      options.dialog = true;
    } else if (arg == "--message") {
      options.message = true;
    } else if (arg == "--dropdown") {
      options.dropdown = true;
    } else if (arg == "--view") {
      const char* view = value();
      // A missing value becomes an empty name, which fails the test below, so `view` is not null
      // when it is stored.
      const std::string name = view ? view : "";
      // A name accepted here needs a matching branch in run; without one the toolkit's page would
      // be shown.
      if (name != "grid" && name != "album" && name != "albums" && name != "viewer" && name != "export-library" &&
          name != "duplicates" && name != "cleanup" && name != "map")
        return false;
      options.view = view;
    } else if (arg == "--dir") {
      const char* dir = value();
      if (!dir || !*dir) return false;
      options.album.dir = dir;
    } else if (arg == "--caption") {
      const char* caption = value();
      if (!caption) return false;
      options.album.caption = caption;
    } else if (arg == "--corner-menu") {
      options.album.cornerMenu = true;
    } else if (arg == "--items") {
      const char* count = value();
      long items = 0;
      // Negative numbers are refused before the cast to size_t, which would turn -1 into a huge
      // count. Zero is allowed.
      if (!count || std::sscanf(count, "%ld", &items) != 1 || items < 0 || items > 1000000) return false;
      options.grid.items = static_cast<std::size_t>(items);
    } else if (arg == "--layout") {
      const char* layout = value();
      if (!layout || !gallery::isGridLayoutName(layout)) return false;
      options.grid.layout = layout;
    } else if (arg == "--folder") {
      const char* folder = value();
      if (!folder || !*folder) return false;
      options.grid.folder = folder;
    } else {
      return false;
    }
  }
  return true;
}

// Builds the theme and the app root, puts the chosen view in a window, then either runs the main
// loop until the window is hidden or writes one screenshot. Returns the exit status. GTK has to be
// initialised before the call.
int run(const Options& options) {
  // The platform's brightness decides "system"; the gallery plays the
  // runner's part and sets GTK's dark flag from the theme it shows.
  ui::PlatformBrightness platform;
  const Brightness brightness = runUntilComplete(platform.refresh());
  const AppThemeVariant shown = resolveThemeVariant(options.variant, brightness);
  const ThemeData theme = buildThemeFor(options.variant, brightness);
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", theme.brightness == Brightness::dark,
               nullptr);
  ui::ThemeHost themeHost;
  themeHost.apply(theme);

  std::string title = std::string(appThemeVariantName(options.variant));
  if (shown != options.variant) title += " (" + std::string(appThemeVariantName(shown)) + ")";

  ui::AppRoot root;
  root.localeScope().setLocale(options.language);
  ui::DropdownField* shownDropdown = nullptr;
  ui::RouteConfig gallery;
  gallery.name = "/gallery";
  // The callback refers to locals of run and sets shownDropdown when it is called; until then the
  // pointer stays null.
  gallery.build = [title, &root, &theme, &shownDropdown](ui::Route&) {
    auto built = gallery::buildGallery(title, root, theme);
    shownDropdown = built.dropdown;
    return std::move(built.page);
  };
  root.navigator().setInitialRoute(gallery);
  Task<ui::RouteResult> pendingDialog;
  if (options.dialog) pendingDialog = root.navigator().push(gallery::sampleDialog(root));
  if (options.message) root.messages().show({"Moved 3 photos to Trash", std::string("Undo"), {}});

  // The library export dialog over the page: the files of --dir (one album
  // per folder) as the library, exported into a folder from the real dialog.
  Gtk::Window window;
  ExportDialogs exportDialogs([&window] { return window.gobj(); }, nullptr);
  if (options.view == "export-library") {
    ui::ExportLibraryServices services;
    // `dir` is copied into the closure, and the coroutine reads it from there, not from its own
    // frame: the closure has to live until the coroutine has finished.
    services.loadAllMedia = [dir = options.album.dir]() -> Task<std::vector<AlbumMediaItem>> {
      co_return gallery::libraryOfFolder(dir);
    };
    services.albumTitleOf = [](const AlbumMediaItem& item) { return item.albumId; };
    services.pickFolder = [&exportDialogs] { return exportDialogs.pickFolder(); };
    services.releaseFolder = [](const std::string&) {};
    spawn(ui::ExportLibraryDialog::show(root.navigator().key(), std::move(services)));
  }

  // The duplicates screen or the cleanup list over the folders of --folder
  // as the library's albums.
  std::unique_ptr<gallery::CleanupViewDemo> cleanup;
  if (options.view == "duplicates" || options.view == "cleanup") {
    // Gets `root`, which stays the window's content for these views, and is declared after it so
    // that it is destroyed first.
    cleanup = gallery::makeCleanupViewDemo(options.view, options.grid.folder, root);
    if (!cleanup) {
      std::fprintf(stderr, "lumarex-ui-gallery: %s is not a folder\n", options.grid.folder.c_str());
      return 1;
    }
  }

  std::unique_ptr<gallery::GridViewDemo> grid;
  if (options.view == "grid" || options.view == "albums") {
    gallery::GridViewOptions gridOptions = options.grid;
    gridOptions.language = options.language;
    gridOptions.view = options.view;
    grid = gallery::makeGridViewDemo(gridOptions);
    if (!grid) {
      std::fprintf(stderr, "lumarex-ui-gallery: no pictures in %s\n", options.grid.folder.c_str());
      return 1;
    }
  }
  if (options.view == "album" || options.view == "viewer") {
    gallery::AlbumViewOptions albumOptions = options.album;
    albumOptions.language = options.language;
    albumOptions.viewer = options.view == "viewer";
    grid = gallery::makeAlbumViewDemo(albumOptions);
    if (!grid) {
      std::fprintf(stderr, "lumarex-ui-gallery: %s is not an album folder\n", options.album.dir.c_str());
      return 1;
    }
  }
  if (options.view == "map") grid = gallery::makeMapViewDemo(options.language);
  // `grid` covers the listings, the album, the viewer and the map; the remaining views live in the
  // app root.
  Gtk::Widget& content = grid ? grid->widget() : static_cast<Gtk::Widget&>(root);

  window.set_title("Lumarex UI gallery");
  window.set_default_size(options.width, options.height);
  window.add(content);
  window.show_all();

  // The menu is opened after waiting for a frame, when the field has its place in the window. A
  // page that was not built leaves the pointer null.
  if (options.dropdown && shownDropdown != nullptr) {
    runUntilComplete(ui::endOfFrame(window, std::chrono::milliseconds(5000)));
    shownDropdown->openMenu();
  }

  if (options.screenshot.empty()) {
    window.signal_hide().connect([] { gtk_main_quit(); });
    gtk_main();
    // `grid` is declared after `window` and destroyed before it, so the content is taken out
    // first. The returns below do the same.
    window.remove();
    return 0;
  }

  // Without animations a widget is captured in its final state, not halfway through a transition.
  ui::animations::setEnabled(false);
  // A window that cannot be resized takes the size that is requested, so the request carries the
  // wanted size; content that needs more can still make it larger.
  window.set_size_request(options.width, options.height);
  window.set_resizable(false);
  // Two frames: the first lays out, the second paints what was laid out;
  // a listing then waits (at most 20 s) for the pictures it asked for.
  for (int frame = 0; frame < 2 || (grid && !grid->picturesReady() && frame < 400); ++frame) {
    // Runs the main loop until a frame has ended. When none comes within 5 s there is nothing to
    // capture, and the run ends with status 1.
    if (!runUntilComplete(ui::endOfFrame(window, std::chrono::milliseconds(5000)))) {
      std::fprintf(stderr, "lumarex-ui-gallery: the window was never drawn\n");
      window.remove();
      return 1;
    }
    // Frames 2 to 399 wait 50 ms each: 398 times 0.05 s is 19.9 s, besides the time for drawing.
    // The first two frames do not pause.
    if (frame >= 2) g_usleep(50000);
  }
  const auto image =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, content.get_allocated_width(), content.get_allocated_height());
  {
    // The inner block ends the context before the surface is flushed and written.
    auto cr = Cairo::Context::create(image);
    gtk_widget_draw(GTK_WIDGET(content.gobj()), cr->cobj());
  }
  image->flush();
  int status = 0;
  // cairomm throws when the file cannot be written; catching it lets the window be emptied and
  // status 1 returned.
  try {
    image->write_to_png(options.screenshot);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "lumarex-ui-gallery: could not write %s: %s\n", options.screenshot.c_str(), error.what());
    status = 1;
  }
  window.remove();
  return status;
}

}  // namespace
}  // namespace lumarex

// Exit status 2 means wrong arguments, 1 a missing display or a failed run. The arguments are
// checked before the display is opened, so usage errors are reported without one.
int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::setlocale(LC_NUMERIC, "C");
  lumarex::Options options;
  if (!lumarex::parse(argc, argv, options)) {
    lumarex::usage();
    return 2;
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "lumarex-ui-gallery: cannot open the display\n");
    return 1;
  }
  // GTK was started through its C function, so gtkmm's type wrapping is set up here, before run
  // creates the first gtkmm widget.
  Gtk::Main::init_gtkmm_internals();
  return lumarex::run(options);
}
