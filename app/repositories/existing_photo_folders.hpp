#pragma once

#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/task.hpp"
#include "core/timers.hpp"

namespace lumarex {

// Sibling folders of a proposed albums folder that already hold media.
struct ExistingPhotoFolders {
  // The proposed folder's parent, whose subfolders were probed.
  std::string parentPath;
  // How many of them hold media; at least 1.
  int folderCount = 0;

  bool operator==(const ExistingPhotoFolders&) const = default;
};

// The probe's bounds: a budget tested between entries and folders, at most
// this many sibling folders, each searched this deep, and a limit on the
// whole probe.
inline constexpr std::chrono::microseconds kPhotoFolderProbeBudget{3'000'000};
inline constexpr std::size_t kPhotoFolderProbeMaxFolders = 200;
inline constexpr int kPhotoFolderProbeDepth = 2;
inline constexpr std::chrono::milliseconds kPhotoFolderProbeLimit{6000};

// Whether the proposed folder's parent already holds folders with photos or
// videos, for the first-run library setup; none when the proposed folder
// already has media, has no parent, or nothing was found in time. Blocking;
// `clock` measures the budget.
std::optional<ExistingPhotoFolders> probePlatformExistingPhotoFolders(const std::string& proposedPath,
                                                                      const Clock& clock);

// The same on the I/O lane, given up (none) once `timers` say the limit
// passed. Never fails.
Task<std::optional<ExistingPhotoFolders>> probeExistingPhotoFolders(std::string proposedPath,
                                                                    std::shared_ptr<const Clock> clock, Timers& timers);

}  // namespace lumarex
