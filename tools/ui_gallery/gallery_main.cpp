// lumarex-ui-gallery: the UI toolkit's pieces in one theme, for looking at
// them and for screenshots. A developer tool; not installed.
//
//   lumarex-ui-gallery [--theme NAME] [--screenshot out.png] [--size WxH]
//                      [--dialog] [--message]
#include <gtk/gtk.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/listbox.h>
#include <gtkmm/main.h>
#include <gtkmm/radiobutton.h>
#include <gtkmm/separator.h>
#include <gtkmm/switch.h>
#include <gtkmm/window.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/async.hpp"
#include "defines/themes/app_theme_variant.hpp"
#include "defines/themes/theme_css.hpp"
#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/app_root.hpp"
#include "ui/toolkit/platform_brightness.hpp"
#include "ui/toolkit/theme_host.hpp"

namespace lumarex {
namespace {

struct Options {
  AppThemeVariant variant = AppThemeVariant::system;
  std::string screenshot;
  int width = 960;
  int height = 640;
  bool dialog = false;
  bool message = false;
};

void usage() {
  std::fprintf(stderr,
               "usage: lumarex-ui-gallery [--theme NAME] [--screenshot out.png] [--size WxH] [--dialog] "
               "[--message]\n  themes:");
  for (AppThemeVariant v : kAppThemeVariants) std::fprintf(stderr, " %s", std::string(appThemeVariantName(v)).c_str());
  std::fprintf(stderr, "\n");
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--theme") {
      const char* name = value();
      auto variant = name ? appThemeVariantFromName(name) : std::nullopt;
      if (!variant) {
        std::fprintf(stderr, "unknown theme: %s\n", name ? name : "(none)");
        return false;
      }
      options.variant = *variant;
    } else if (arg == "--screenshot") {
      const char* path = value();
      if (!path || !*path) return false;
      options.screenshot = path;
    } else if (arg == "--size") {
      const char* size = value();
      if (!size || std::sscanf(size, "%dx%d", &options.width, &options.height) != 2 || options.width < 100 ||
          options.height < 100 || options.width > 8000 || options.height > 8000)
        return false;
    } else if (arg == "--dialog") {
      options.dialog = true;
    } else if (arg == "--message") {
      options.message = true;
    } else {
      return false;
    }
  }
  return true;
}

Gtk::Label* text(Gtk::Box& box, const std::string& content, const std::string& role, bool muted = false) {
  auto* label = Gtk::manage(new Gtk::Label(content));
  label->set_xalign(0.0f);
  label->get_style_context()->add_class(textRoleClass(role));
  if (muted) label->get_style_context()->add_class(css_class::muted);
  box.pack_start(*label, false, false);
  return label;
}

Gtk::Button* button(Gtk::Box& box, const std::string& label, const char* cssClass) {
  auto* b = Gtk::manage(new Gtk::Button(label));
  if (cssClass) b->get_style_context()->add_class(cssClass);
  box.pack_start(*b, false, false);
  return b;
}

std::unique_ptr<Gtk::Widget> buildGallery(const std::string& themeName) {
  auto page = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_HORIZONTAL);
  page->set_name("gallery");
  page->get_style_context()->add_class(css_class::page);

  auto* sidebar = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  sidebar->set_name("gallery-sidebar");
  sidebar->get_style_context()->add_class(css_class::sidebar);
  sidebar->set_size_request(200, -1);
  auto* list = Gtk::manage(new Gtk::ListBox());
  for (const char* row : {"Library", "Albums", "Shared", "Trash"}) {
    auto* label = Gtk::manage(new Gtk::Label(row));
    label->set_xalign(0.0f);
    list->append(*label);
  }
  list->select_row(*list->get_row_at_index(0));
  sidebar->pack_start(*list, false, false);
  page->pack_start(*sidebar, false, false);
  page->pack_start(*Gtk::manage(new Gtk::Separator(Gtk::ORIENTATION_VERTICAL)), false, false);

  auto* content = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 10));
  content->set_name("gallery-content");
  content->set_border_width(24);
  text(*content, "UI gallery", "headlineSmall");
  text(*content, "Theme: " + themeName, "bodyMedium", true);
  for (const char* role : {"titleLarge", "titleMedium", "bodyLarge", "bodySmall", "labelLarge"})
    text(*content, role, role);

  auto* buttons = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
  button(*buttons, "Filled", css_class::filledButton);
  button(*buttons, "Outlined", css_class::outlinedButton);
  button(*buttons, "Text", css_class::textButton);
  button(*buttons, "Delete", css_class::dangerButton);
  auto* disabled = button(*buttons, "Disabled", css_class::filledButton);
  disabled->set_sensitive(false);
  content->pack_start(*buttons, false, false);

  auto* fields = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 12));
  auto* entry = Gtk::manage(new Gtk::Entry());
  entry->set_placeholder_text("Album name");
  entry->set_width_chars(24);
  fields->pack_start(*entry, false, false);
  auto* toggle = Gtk::manage(new Gtk::Switch());
  toggle->set_active(true);
  toggle->set_valign(Gtk::ALIGN_CENTER);
  fields->pack_start(*toggle, false, false);
  auto* off = Gtk::manage(new Gtk::Switch());
  off->set_valign(Gtk::ALIGN_CENTER);
  fields->pack_start(*off, false, false);
  auto* check = Gtk::manage(new Gtk::CheckButton("Keep originals"));
  check->set_active(true);
  fields->pack_start(*check, false, false);
  content->pack_start(*fields, false, false);

  auto* card = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4));
  card->get_style_context()->add_class(css_class::card);
  card->set_border_width(12);
  text(*card, "A card", "titleSmall");
  text(*card, "Surface colour, a 1-pixel border in the divider colour.", "bodySmall", true);
  auto* chips = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 6));
  for (const char* chip : {"Beach", "2024", "Family"}) {
    auto* label = Gtk::manage(new Gtk::Label(chip));
    label->get_style_context()->add_class(css_class::chip);
    chips->pack_start(*label, false, false);
  }
  card->pack_start(*chips, false, false);
  content->pack_start(*card, false, false);

  page->pack_start(*content, true, true);
  page->show_all();
  return page;
}

ui::RouteConfig sampleDialog() {
  ui::RouteConfig config;
  config.kind = ui::RouteKind::dialog;
  config.build = [](ui::Route&) -> std::unique_ptr<Gtk::Widget> {
    auto panel = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 6);
    panel->set_name("gallery-dialog");
    panel->get_style_context()->add_class(css_class::dialog);
    panel->set_size_request(360, -1);
    auto* title = Gtk::manage(new Gtk::Label("Delete album?"));
    title->set_xalign(0.0f);
    title->get_style_context()->add_class(css_class::dialogTitle);
    panel->pack_start(*title, false, false);
    auto* body = Gtk::manage(new Gtk::Label("The photos stay in your library."));
    body->set_xalign(0.0f);
    body->set_line_wrap(true);
    body->get_style_context()->add_class(css_class::dialogContent);
    panel->pack_start(*body, false, false);
    auto* actions = Gtk::manage(new Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 8));
    actions->set_halign(Gtk::ALIGN_END);
    actions->set_margin_top(16);
    button(*actions, "Cancel", css_class::textButton);
    button(*actions, "Delete", css_class::filledButton);
    panel->pack_start(*actions, false, false);
    panel->show_all();
    return panel;
  };
  return config;
}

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
  ui::RouteConfig gallery;
  gallery.name = "/gallery";
  gallery.build = [title](ui::Route&) { return buildGallery(title); };
  root.navigator().setInitialRoute(gallery);
  Task<ui::RouteResult> pendingDialog;
  if (options.dialog) pendingDialog = root.navigator().push(sampleDialog());
  if (options.message) root.messages().show({"Moved 3 photos to Trash", std::string("Undo"), {}});

  Gtk::Window window;
  window.set_title("Lumarex UI gallery");
  window.set_default_size(options.width, options.height);
  window.add(root);
  window.show_all();

  if (options.screenshot.empty()) {
    window.signal_hide().connect([] { gtk_main_quit(); });
    gtk_main();
    window.remove();
    return 0;
  }

  ui::animations::setEnabled(false);
  window.set_size_request(options.width, options.height);
  window.set_resizable(false);
  // Two frames: the first lays out, the second paints what was laid out.
  for (int frame = 0; frame < 2; ++frame) {
    if (!runUntilComplete(ui::endOfFrame(window, std::chrono::milliseconds(5000)))) {
      std::fprintf(stderr, "lumarex-ui-gallery: the window was never drawn\n");
      window.remove();
      return 1;
    }
  }
  const auto image =
      Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, root.get_allocated_width(), root.get_allocated_height());
  {
    auto cr = Cairo::Context::create(image);
    gtk_widget_draw(GTK_WIDGET(root.gobj()), cr->cobj());
  }
  image->flush();
  int status = 0;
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
  Gtk::Main::init_gtkmm_internals();
  return lumarex::run(options);
}
