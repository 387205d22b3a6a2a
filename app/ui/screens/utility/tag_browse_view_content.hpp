#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/generation.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "ui/screens/utility/utility_header_shell.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// Reads every tag in use with its item count (the albums state's
// `getTagCounts`).
using TagCountsLoader = std::function<Task<std::map<std::string, int>>()>;

struct TagBrowseViewConfig {
  // A row was chosen: its tag exactly as stored.
  std::function<void(std::string tag)> onSelectTag;
  std::function<void()> onClose;
  std::function<void()> onToggleSidebar;
  bool sidebarOpen = false;
  double horizontalPadding = 24;
};

// The tag list: every tag in use with its count, in code-unit order, under
// a fixed glass header; a row hands its tag to the home screen, which then
// shows the tag's items. Loads once when shown and again on Retry; its load
// runs in its task scope, so a late answer after it has gone lands nowhere.
class TagBrowseViewContent : public Gtk::Overlay {
 public:
  enum class Body { spinner, error, empty, list };

  TagBrowseViewContent(LocaleScope& scope, TagCountsLoader loader, TagBrowseViewConfig config);
  ~TagBrowseViewContent() override;

  const std::optional<std::map<std::string, int>>& tagCounts() const { return tagCounts_; }
  const std::optional<std::string>& loadError() const { return loadError_; }
  Body shownBody() const { return body_; }
  void retry();

 private:
  Task<void> loadTags();
  void showBody();
  std::unique_ptr<Gtk::Widget> buildList();
  std::unique_ptr<Gtk::Widget> buildEmpty();
  void buildHeader();

  LocaleScope& scope_;
  TagCountsLoader loader_;
  TagBrowseViewConfig config_;
  std::optional<std::map<std::string, int>> tagCounts_;
  std::optional<std::string> loadError_;
  Body body_ = Body::spinner;
  Gtk::Box bodySlot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<Gtk::Widget> bodyWidget_;
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL, 0};
  std::unique_ptr<UtilityHeaderShell> shell_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
