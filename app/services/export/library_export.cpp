/*
 * Runs an export as one sequential coroutine. For each item it builds a target path, makes that
 * path unique within the run, has it copied on a worker and counts the result. ExportRun holds the
 * names given out so far, so its answers depend on the order of the items. The media export first
 * drops items without a local path and then uses the same loop in flat mode.
 */
#include "services/export/library_export.hpp"

#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/utf16.hpp"
#include "services/export/export_files.hpp"
#include "services/export/export_naming.hpp"

namespace lumarex {
namespace {

// Names taken within one run, compared without regard to letter case.
class Claims {
 public:
  bool taken(const std::string& name) const { return names_.contains(utf16::toLower(name)); }
  void claim(const std::string& name) { names_.insert(utf16::toLower(name)); }

 private:
  std::unordered_set<std::string> names_;
};

class ExportRun {
 public:
  // Keeps a reference, so the options must outlive the run; in exportLibrary both live in the same
  // coroutine frame.
  explicit ExportRun(const ExportLibraryOptions& options) : options_(options) {}

  // Asks for an album's folder name only at its first item and reuses the answer by key. Two
  // albums both named "Trip" get "Trip" and "Trip (2)". An empty name is not numbered, since
  // exportTargetPath leaves it out and the items land directly in the root.
  std::string albumFolder(const ExportItem& item) {
    if (!options_.albumFolderOf || !options_.albumKeyOf) {
      throw std::invalid_argument("an export into album folders needs the album of each item");
    }
    auto key = options_.albumKeyOf(item);
    if (auto known = folders_.find(key); known != folders_.end()) return known->second;
    auto base = sanitiseFolderName(options_.albumFolderOf(item));
    auto name = base;
    for (int n = 2; !name.empty() && folderClaims_.taken(name); ++n) {
      name = base + " (" + std::to_string(n) + ")";
    }
    folderClaims_.claim(name);
    folders_.emplace(std::move(key), name);
    return name;
  }

  std::string claimTarget(const std::string& wanted) {
    auto candidate = wanted;
    // Numbers from the wanted path each time, so a third a.jpg becomes "a (3).jpg" and not "a (2)
    // (3).jpg".
    for (int n = 2; targetClaims_.taken(candidate); ++n) candidate = numberedExportPath(wanted, n);
    targetClaims_.claim(candidate);
    return candidate;
  }

 private:
  const ExportLibraryOptions& options_;
  std::unordered_map<std::string, std::string> folders_;
  Claims folderClaims_;
  Claims targetClaims_;
};

}  // namespace

Task<LibraryExportProgress> exportLibrary(std::vector<ExportItem> items, std::string root,
                                          std::function<bool()> isCancelled,
                                          std::function<void(const LibraryExportProgress&)> onProgress,
                                          ExportLibraryOptions options) {
  ExportRun run(options);
  LibraryExportProgress progress;
  progress.total = static_cast<int>(items.size());
  for (const auto& item : items) {
    if (isCancelled && isCancelled()) break;
    std::string target;
    if (options.flat) {
      target = exportTargetPath("", root, item.fileName);
    } else {
      // Outside the try below, so a missing album mapping ends the whole run and is not counted as
      // a failed item.
      target = exportTargetPath(run.albumFolder(item), root, item.fileName, exportSubfolders(item.relativePath));
    }
    target = run.claimTarget(target);
    if (!isPlainExportFileName(item.fileName)) {
      // Such a name would place the copy outside its folder.
      ++progress.failed;
    } else {
      try {
        // Awaited before the next item starts, so copies never overlap. False means that an
        // identical file was already there.
        bool written = co_await writeExportFileUnder(root, item.path, target);
        if (written) {
          ++progress.exported;
        } else {
          ++progress.skipped;
        }
      } catch (...) {
        ++progress.failed;
      }
    }
    // Exactly one of the three result counts has gone up by now, which keeps their sum equal to
    // this one. After a cancellation it stays below the total.
    ++progress.processed;
    if (onProgress) onProgress(progress);
  }
  co_return progress;
}

MediaExportPlan planMediaExport(const std::vector<ExportItem>& items) {
  MediaExportPlan plan;
  for (const auto& item : items) {
    if (!item.path.empty()) plan.items.push_back(item);
  }
  plan.leftOut = static_cast<int>(items.size() - plan.items.size());
  return plan;
}

Task<MediaExportOutcome> exportMediaFiles(std::vector<ExportItem> items, std::string root,
                                          std::function<bool()> isCancelled,
                                          std::function<void(const LibraryExportProgress&)> onProgress) {
  auto plan = planMediaExport(items);
  // The total covers only the planned items: of five items with two lacking a path, it is 3 and
  // leftOut is 2.
  auto progress = co_await exportLibrary(std::move(plan.items), std::move(root), std::move(isCancelled),
                                         std::move(onProgress), {.flat = true});
  co_return MediaExportOutcome{progress, plan.leftOut};
}

}  // namespace lumarex
