#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "services/export/media_export_service.hpp"

namespace lumarex::testing {

// The desktop's folder, file and save dialogs, answered from a script: each
// call takes the next scripted answer of its kind, and a call with none left
// is a cancel. Calls are recorded in order ("folder", "files",
// "save <proposed name>").
class FakePickers {
 public:
  void answerFolder(PickedPath path) { folders_.push_back(std::move(path)); }
  void answerFiles(std::vector<std::string> paths) { files_.push_back(std::move(paths)); }
  void answerSave(PickedPath path) { saves_.push_back(std::move(path)); }
  const std::vector<std::string>& calls() const { return calls_; }

  Task<PickedPath> pickFolder() {
    calls_.push_back("folder");
    co_return next(folders_).value_or(std::nullopt);
  }
  // An empty list is a cancel.
  Task<std::vector<std::string>> pickFiles() {
    calls_.push_back("files");
    co_return next(files_).value_or(std::vector<std::string>{});
  }
  Task<PickedPath> pickSaveFile(std::optional<std::string>, std::string proposedName) {
    calls_.push_back("save " + proposedName);
    co_return next(saves_).value_or(std::nullopt);
  }

  // The dialogs as the export service takes them; the object must outlive
  // the result.
  ExportPickers exportPickers() {
    return ExportPickers{
        .pickFolder = [this] { return pickFolder(); },
        .pickSaveFile = [this](std::optional<std::string> extension,
                               std::string name) { return pickSaveFile(std::move(extension), std::move(name)); },
        .whileAway = {},
    };
  }

 private:
  template <typename T>
  static std::optional<T> next(std::deque<T>& queue) {
    if (queue.empty()) return std::nullopt;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
  }

  std::deque<PickedPath> folders_;
  std::deque<std::vector<std::string>> files_;
  std::deque<PickedPath> saves_;
  std::vector<std::string> calls_;
};

}  // namespace lumarex::testing
