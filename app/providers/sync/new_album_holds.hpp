#pragma once

#include <optional>
#include <set>
#include <string>

#include "core/task.hpp"
#include "models/album.hpp"

namespace lumarex {

class AlbumRepository;
class SettingsProvider;
class SyncEngineState;

// Why an album that never reached the service is not sent yet.
enum class HoldReason {
  // The user has to look at it first.
  attention,
  // Its folder overlaps another album's folder.
  overlap,
  // It waits for the account's albums to be known here.
  waiting,
};

// The first rule that holds `album` (one without album record) back, or none
// when it may be sent. `overlapping` names the albums whose folders overlap
// another album's. A folder test that cannot tell does not hold the album.
Task<std::optional<HoldReason>> holdsNewAlbumBack(const SyncEngineState& state, AlbumRepository& albums,
                                                  const SettingsProvider& settings, Album album,
                                                  const std::set<std::string, std::less<>>& overlapping);

}  // namespace lumarex
