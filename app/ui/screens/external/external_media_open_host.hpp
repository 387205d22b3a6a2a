#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <string>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "services/external_media/external_media_open.hpp"
#include "ui/toolkit/route.hpp"

namespace lumarex {
class ExternalMediaOpenService;
}

namespace lumarex::ui {

// The layer around the app that turns files opened from outside into
// viewers: each file gets a viewer over whatever is open, replacing a viewer
// of an earlier file; a later launch without files turns a lone viewer into
// the start page. Only an existing regular file, by its canonical path,
// reaches a viewer. Shows its child unchanged.
class ExternalMediaOpenHost : public Gtk::Box {
 public:
  struct Options {
    ExternalMediaOpenService& service;
    NavigatorKey key;
    // The viewer route of one file.
    std::function<RouteConfig(const ExternalMediaOpen&)> viewerRoute;
    // The name of the app's start route, as it is now.
    std::function<std::string()> startRoute;
  };

  ExternalMediaOpenHost(Gtk::Widget& child, Options options);
  ~ExternalMediaOpenHost() override;

 private:
  Task<void> onOpened(ExternalMediaOpen open);
  void onActivated();

  Options options_;
  sigc::connection opened_;
  sigc::connection activated_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
