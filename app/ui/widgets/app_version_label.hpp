#pragma once

#include <gtkmm/label.h>

#include <functional>
#include <memory>
#include <string>

#include "core/task.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// Asks the platform for the application's version; throws when it cannot.
using VersionLookup = std::function<Task<std::string>()>;

// "Version 1.2.3" once the version is known; nothing (and no space) until
// then, and for good when the lookup fails or there is none.
class AppVersionLabel : public Gtk::Label {
 public:
  AppVersionLabel(LocaleScope& scope, VersionLookup lookup);
  ~AppVersionLabel() override;

  const std::string& version() const { return version_; }

 private:
  static Task<void> run(VersionLookup lookup, std::weak_ptr<AppVersionLabel*> self);
  void showVersion(std::string version);

  LocaleScope& scope_;
  VersionLookup lookup_;
  std::string version_;
  std::shared_ptr<AppVersionLabel*> self_ = std::make_shared<AppVersionLabel*>(this);
};

}  // namespace lumarex::ui
