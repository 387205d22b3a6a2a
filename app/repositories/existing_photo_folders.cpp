/*
 * Looks for media beside a proposed folder with blocking directory reads, and wraps that search in
 * a coroutine with a time limit. One Probe carries the start time through the search of the
 * proposed folder, the listing of its parent and the search of the siblings, so all three draw on
 * a single budget. The coroutine runs the search on a worker and lets it race a timer; the first
 * to settle the shared ProbeRace gives the answer and the other is ignored.
 */
#include "repositories/existing_photo_folders.hpp"

#include <dirent.h>
#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <coroutine>
#include <memory>

#include "core/async.hpp"
#include "core/on_worker.hpp"
#include "core/trim_white_space.hpp"
#include "media/library/media_paths.hpp"
#include "models/media_kinds.hpp"

namespace lumarex {
namespace {

// Package folders of other photo programs, which the probe never enters.
constexpr std::array<std::string_view, 6> kLibraryBundleSuffixes{
    ".photoslibrary", ".photolibrary", ".aplibrary", ".migratedphotolibrary", ".lrdata", ".lrcat-data"};

std::string foldedName(std::string_view name) {
  std::string trimmed(trimWhiteSpace(name));
  std::ranges::transform(trimmed, trimmed.begin(),
                         [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return trimmed;
}

bool isLibraryPackage(std::string_view name) {
  const std::string folded = foldedName(name);
  if (folded == "photo booth library") return true;
  return std::ranges::any_of(kLibraryBundleSuffixes, [&](std::string_view suffix) { return folded.ends_with(suffix); });
}

bool isAlbumMediaName(std::string_view name) {
  auto extension = pathExtension(name);
  if (!extension) return false;
  return std::ranges::find(kAlbumImageExtensions, *extension) != kAlbumImageExtensions.end() ||
         std::ranges::find(kAlbumVideoExtensions, *extension) != kAlbumVideoExtensions.end();
}

// Under the root, "/" and "Trips" give "/Trips" rather than "//Trips".
std::string join(const std::string& folder, std::string_view name) {
  return folder.ends_with('/') ? folder + std::string(name) : folder + "/" + std::string(name);
}

enum class EntryKind { other, file, folder };

EntryKind kindOf(const std::string& folder, const struct dirent& entry) {
  switch (entry.d_type) {
    case DT_REG:
      return EntryKind::file;
    case DT_DIR:
      return EntryKind::folder;
    // Some file systems leave the type unset, so it is asked for here. lstat does not follow
    // symbolic links, which keeps them out just as DT_LNK falls to the default, so a link cannot
    // lead the search in a circle.
    case DT_UNKNOWN: {
      struct stat info {};
      if (::lstat(join(folder, entry.d_name).c_str(), &info) != 0) return EntryKind::other;
      if (S_ISREG(info.st_mode)) return EntryKind::file;
      if (S_ISDIR(info.st_mode)) return EntryKind::folder;
      return EntryKind::other;
    }
    default:
      return EntryKind::other;
  }
}

struct FolderHandle {
  DIR* dir;
  explicit FolderHandle(const std::string& path) : dir(::opendir(path.c_str())) {}
  ~FolderHandle() {
    if (dir) ::closedir(dir);
  }
  FolderHandle(const FolderHandle&) = delete;
  FolderHandle& operator=(const FolderHandle&) = delete;
};

class Probe {
 public:
  explicit Probe(const Clock& clock) : clock_(clock), started_(clock.monotonicNow()) {}

  bool outOfTime() const { return clock_.monotonicNow() - started_ > kPhotoFolderProbeBudget; }

  // Files of this folder are tested first while subfolders wait in `noted`, so media at the top
  // ends the search without going deeper. With depth 2 the folder, its children and its
  // grandchildren are read; at depth 0 subfolders are not noted. False also stands for an
  // unreadable folder or a spent budget.
  bool holdsMedia(const std::string& folder, int depth) const {
    FolderHandle handle(folder);
    if (!handle.dir) return false;
    std::vector<std::string> noted;
    while (struct dirent* entry = ::readdir(handle.dir)) {
      std::string_view name = entry->d_name;
      if (name.starts_with('.')) continue;
      const EntryKind kind = kindOf(folder, *entry);
      if (kind == EntryKind::file && isAlbumMediaName(name)) return true;
      if (kind == EntryKind::folder && depth > 0 && !isLibraryPackage(name)) noted.push_back(join(folder, name));
      if (outOfTime()) return false;
    }
    for (const auto& child : noted) {
      if (outOfTime()) return false;
      if (holdsMedia(child, depth - 1)) return true;
    }
    return false;
  }

 private:
  const Clock& clock_;
  Clock::MonotonicTime started_;
};

}  // namespace

std::optional<ExistingPhotoFolders> probePlatformExistingPhotoFolders(const std::string& proposedPath,
                                                                      const Clock& clock) {
  const std::string trimmed(trimWhiteSpace(proposedPath));
  if (trimmed.empty()) return std::nullopt;
  const std::string proposed = normalizePath(trimmed);
  const auto slash = proposed.rfind('/');
  std::string parent = slash == std::string::npos ? "." : (slash == 0 ? "/" : proposed.substr(0, slash));
  // "/home/u/Albums" has the parent "/home/u"; a bare "Albums" gets "." and "/" is its own parent,
  // and both of these end here.
  if (parent == proposed || parent == "." || parent.empty()) return std::nullopt;

  Probe probe(clock);
  if (probe.holdsMedia(proposed, kPhotoFolderProbeDepth)) return std::nullopt;
  struct stat info {};
  if (::stat(parent.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;

  std::vector<std::string> folders;
  {
    FolderHandle handle(parent);
    if (!handle.dir) return std::nullopt;
    while (struct dirent* entry = ::readdir(handle.dir)) {
      std::string_view name = entry->d_name;
      if (name.starts_with('.') || kindOf(parent, *entry) != EntryKind::folder || isLibraryPackage(name)) continue;
      std::string path = normalizePath(join(parent, name));
      if (path == proposed) continue;
      folders.push_back(std::move(path));
      // Siblings come in directory order, so past 200 it is not defined which ones are left out.
      if (folders.size() >= kPhotoFolderProbeMaxFolders || probe.outOfTime()) break;
    }
  }
  int count = 0;
  for (const auto& folder : folders) {
    // A spent budget keeps what was counted so far, so the count can be too low.
    if (probe.outOfTime()) break;
    if (probe.holdsMedia(folder, kPhotoFolderProbeDepth)) ++count;
  }
  if (count == 0) return std::nullopt;
  return ExistingPhotoFolders{parent, count};
}

namespace {

// Whichever comes first: the probe's answer or the end of its limit.
struct ProbeRace {
  std::optional<ExistingPhotoFolders> answer;
  bool settled = false;
  std::coroutine_handle<> waiting;
  Timer limit;

  // `settled` is set first, so the loser of the race changes nothing. `waiting` is emptied before
  // the resume, since the resumed coroutine may destroy its awaiter and the handle must not be
  // used twice.
  void settle(std::optional<ExistingPhotoFolders> found) {
    if (settled) return;
    settled = true;
    answer = std::move(found);
    limit.cancel();
    if (auto handle = std::exchange(waiting, {})) handle.resume();
  }
};

struct ProbeRaceAwaiter {
  std::shared_ptr<ProbeRace> race;
  explicit ProbeRaceAwaiter(std::shared_ptr<ProbeRace> r) : race(std::move(r)) {}
  // A copy's destructor would clear the handle of the awaiter still waiting.
  ProbeRaceAwaiter(const ProbeRaceAwaiter&) = delete;
  ProbeRaceAwaiter& operator=(const ProbeRaceAwaiter&) = delete;
  // A waiter destroyed before the answer (its coroutine went) is never
  // resumed.
  ~ProbeRaceAwaiter() { race->waiting = {}; }
  // An answer that came before the await must not suspend, as no later settle would resume it.
  bool await_ready() const noexcept { return race->settled; }
  void await_suspend(std::coroutine_handle<> handle) { race->waiting = handle; }
  std::optional<ExistingPhotoFolders> await_resume() { return race->answer; }
};

// Parameters are held by value because this coroutine can outlive the caller once the limit has
// settled the race.
Task<void> runProbe(std::shared_ptr<ProbeRace> race, std::string proposedPath, std::shared_ptr<const Clock> clock) {
  std::optional<ExistingPhotoFolders> found;
  try {
    found = co_await onWorker(Lane::io, [proposedPath = std::move(proposedPath), clock] {
      return probePlatformExistingPhotoFolders(proposedPath, *clock);
    });
  } catch (...) {
    // A failed search settles as none at once instead of leaving the waiter to the limit.
    found.reset();
  }
  race->settle(std::move(found));
}

}  // namespace

Task<std::optional<ExistingPhotoFolders>> probeExistingPhotoFolders(std::string proposedPath,
                                                                    std::shared_ptr<const Clock> clock,
                                                                    Timers& timers) {
  auto race = std::make_shared<ProbeRace>();
  // The race owns the timer, so a strong reference in the timer's callback would let the race keep
  // itself alive.
  std::weak_ptr<ProbeRace> weak = race;
  race->limit = timers.once(kPhotoFolderProbeLimit, [weak] {
    if (auto alive = weak.lock()) alive->settle(std::nullopt);
  });
  spawn(runProbe(race, std::move(proposedPath), std::move(clock)), "Photo folder probe failed");
  co_return co_await ProbeRaceAwaiter(race);
}

}  // namespace lumarex
