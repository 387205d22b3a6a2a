#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/task.hpp"

namespace lumarex {

// Deletes files of shared device storage with the user's consent where the
// platform asks for it. Here the library owns its files outright: the service
// has full access and deletes nothing itself, so callers delete the files
// they still hold.
class SharedMediaDeletionService {
 public:
  bool hasFullAccess() const { return true; }

  // The paths deleted with the user's consent; always none here. Never
  // fails.
  Task<std::set<std::string>> deleteWithUserConsent(std::vector<std::string> paths) const;
};

}  // namespace lumarex
