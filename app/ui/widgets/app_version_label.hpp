#pragma once

#include <gtkmm/label.h>

#include <functional>
#include <string>

#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// Asks the platform for the application's version; throws when it cannot.
using VersionLookup = std::function<Task<std::string>()>;

// "Version 1.2.3" once the version is known; nothing (and no space) until
// then, and for good when the lookup fails or there is none.
class AppVersionLabel : public Gtk::Label {
 public:
  AppVersionLabel(LocaleScope& scope, VersionLookup lookup);

  const std::string& version() const { return version_; }

 private:
  Task<void> lookUp();
  void showVersion(std::string version);

  LocaleScope& scope_;
  VersionLookup lookup_;
  std::string version_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
