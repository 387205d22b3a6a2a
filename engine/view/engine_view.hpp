#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/glib_handles.hpp"
#include "engine/host_bridge.hpp"
#include "engine/router.hpp"
#include "engine/view/engine_project.hpp"
#include "engine/view/plugin_registry.hpp"

namespace lumarex::engine {

// The container the app library's root goes into, and the host the app
// library talks to. The first frame is reported once the app has set its root
// and the toolkit has laid it out.
class EngineView : public PluginRegistry {
 public:
  explicit EngineView(EngineProject project);
  ~EngineView() override;
  EngineView(const EngineView&) = delete;
  EngineView& operator=(const EngineView&) = delete;

  // The container widget; owned by whatever it is added to. Null once the
  // widget was destroyed.
  GtkWidget* widget() const { return widget_.get(); }
  void setBackgroundColor(const GdkRGBA& color);

  // The host's end of the channels.
  BinaryMessenger& messenger() override { return router_.hostSide(); }
  void registerPlugin(const std::string& name) override;
  const std::vector<std::string>& plugins() const override { return plugins_; }

  // Called once, on the main loop, after the first complete root is in place.
  void onFirstFrame(std::function<void()> callback) { firstFrame_ = std::move(callback); }
  bool hasDrawnFirstFrame() const { return firstFrameDone_; }
  // Called when the app library asks to quit.
  void onQuitRequested(std::function<void()> callback) { quitRequested_ = std::move(callback); }

  // Loads the app library and runs its entry. Answers false with `error` set
  // when the library cannot be loaded, is of another version or its entry
  // fails.
  bool startApp(std::string& error);

 private:
  void setRoot(GtkWidget* root);
  static gboolean drawBackground(GtkWidget* widget, cairo_t* cr, gpointer self);
  static void widgetDestroyed(GtkWidget* widget, gpointer self);

  EngineProject project_;
  Router router_;
  std::unique_ptr<HostBridge> bridge_;
  glib::Object<GtkWidget> widget_;
  GtkWidget* root_ = nullptr;
  GdkRGBA background_{0, 0, 0, 1};
  std::vector<std::string> plugins_;
  std::function<void()> firstFrame_;
  std::function<void()> quitRequested_;
  bool firstFrameDone_ = false;
  bool widgetGone_ = false;
  glib::SourceId firstFrameSource_;
  void* library_ = nullptr;
};

}  // namespace lumarex::engine
