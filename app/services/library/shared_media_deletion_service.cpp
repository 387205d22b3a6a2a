/*
 * Answers each consent request with an empty set, whatever paths it gets.
 */
#include "services/library/shared_media_deletion_service.hpp"

namespace lumarex {

Task<std::set<std::string>> SharedMediaDeletionService::deleteWithUserConsent(std::vector<std::string>) const {
  co_return std::set<std::string>{};
}

}  // namespace lumarex
