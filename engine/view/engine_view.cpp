/*
 * Hosts the app library inside a GTK event box. The constructor builds the widget and the bridge,
 * startApp loads the library and hands its entry the bridge's table, and the app reaches back
 * through the services to set its root or ask to quit. The first root accepted schedules one idle
 * callback that reports the first frame. The signal handlers hold the view as a raw pointer, so
 * the destructor disconnects them.
 */
#include "engine/view/engine_view.hpp"

#include <dlfcn.h>

namespace lumarex::engine {

namespace {

std::vector<std::string> preferredLanguages() {
  std::vector<std::string> out;
  for (const char* const* name = g_get_language_names(); name && *name; ++name) out.emplace_back(*name);
  return out;
}

}  // namespace

EngineView::EngineView(EngineProject project) : project_(std::move(project)) {
  // A new widget starts with a floating reference; sinking it gives the view a reference of its
  // own beside the container's.
  widget_.reset(GTK_WIDGET(g_object_ref_sink(gtk_event_box_new())));
  gtk_widget_set_app_paintable(widget(), TRUE);
  g_signal_connect(widget(), "draw", G_CALLBACK(&EngineView::drawBackground), this);
  g_signal_connect(widget(), "destroy", G_CALLBACK(&EngineView::widgetDestroyed), this);
  gtk_widget_set_can_focus(widget(), TRUE);

  HostBridge::Services services;
  services.arguments = project_.arguments();
  services.assetDir = project_.assetsPath();
  services.preferredLanguages = preferredLanguages();
  services.initialRouteName = project_.initialRouteName();
  services.setRootWidget = [this](void* root) { setRoot(static_cast<GtkWidget*>(root)); };
  services.requestQuit = [this] {
    if (quitRequested_) quitRequested_();
  };
  bridge_ = std::make_unique<HostBridge>(router_.appSide(), std::move(services));
}

EngineView::~EngineView() {
  // The widget may outlive the view in its container.
  if (widget_) g_signal_handlers_disconnect_by_data(widget(), this);
  // The app library stays loaded: its code may still be referenced by
  // objects that outlive the view until the process ends.
}

void EngineView::setBackgroundColor(const GdkRGBA& color) {
  background_ = color;
  if (widget_) gtk_widget_queue_draw(widget());
}

void EngineView::registerPlugin(const std::string& name) {
  plugins_.push_back(name);
}

gboolean EngineView::drawBackground(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* self = static_cast<EngineView*>(data);
  gdk_cairo_set_source_rgba(cr, &self->background_);
  cairo_paint(cr);
  // FALSE lets drawing go on to the child, so the root appears over the background.
  return FALSE;
}

void EngineView::widgetDestroyed(GtkWidget*, gpointer data) {
  auto* self = static_cast<EngineView*>(data);
  self->root_ = nullptr;
  self->widgetGone_ = true;
}

void EngineView::setRoot(GtkWidget* root) {
  // Setting the current root again must not remove and re-add it, and after the destroy signal
  // there is no container to fill.
  if (widgetGone_ || !root || root == root_) return;
  if (GtkWidget* old = gtk_bin_get_child(GTK_BIN(widget()))) gtk_container_remove(GTK_CONTAINER(widget()), old);
  root_ = root;
  gtk_container_add(GTK_CONTAINER(widget()), root);
  gtk_widget_show(root);
  if (firstFrameDone_ || firstFrameSource_) return;
  // After the toolkit's own layout steps, which run at a higher priority.
  firstFrameSource_.reset(g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) -> gboolean {
        auto* self = static_cast<EngineView*>(data);
        // G_SOURCE_REMOVE makes GLib drop this source, so the handle gives up the id first.
        self->firstFrameSource_.forget();
        self->firstFrameDone_ = true;
        if (self->firstFrame_) self->firstFrame_();
        return G_SOURCE_REMOVE;
      },
      this, nullptr));
}

bool EngineView::startApp(std::string& error) {
  const std::string path = project_.appLibraryPath();
  // RTLD_NOW resolves all symbols while loading, so a missing one fails here with a message
  // instead of in a later call.
  library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library_) {
    const char* why = dlerror();
    error = "cannot load " + path + ": " + (why ? why : "unknown error");
    return false;
  }
  auto version = reinterpret_cast<LumarexAppAbiVersionFn>(dlsym(library_, LUMAREX_APP_ABI_VERSION_SYMBOL));
  auto entry = reinterpret_cast<LumarexAppEntryFn>(dlsym(library_, LUMAREX_APP_ENTRY_SYMBOL));
  if (!version || !entry) {
    error = path + " has no app entry point";
    return false;
  }
  // Checked before the entry runs, so a library of another version is not handed the table.
  if (version() != LUMAREX_HOST_ABI_VERSION) {
    error = path + " was built for another host version";
    return false;
  }
  int status = entry(bridge_->table());
  if (status != 0) {
    error = "the app's entry failed with status " + std::to_string(status);
    return false;
  }
  return true;
}

}  // namespace lumarex::engine
