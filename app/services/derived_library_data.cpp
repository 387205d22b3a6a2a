/*
 * Clears the stores one after another at sign-out, logging a step that fails and going on.
 */
#include "services/derived_library_data.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/log.hpp"
#include "repositories/library_scan_marks.hpp"
#include "repositories/media_hash_repository.hpp"
#include "repositories/media_location_repository.hpp"
#include "repositories/media_occasion_cache.hpp"
#include "repositories/media_view_count_repository.hpp"

namespace lumarex {

Task<void> clearDerivedLibraryData(DerivedLibraryStores stores, std::function<Task<void>()> forgetTrips) {
  // The steps refer to the coroutine's own parameters, and the list stays in its frame until the
  // loop ends. The trips step needs that: it is itself a coroutine and reaches its captures
  // through the lambda object while running.
  const std::vector<std::pair<const char*, std::function<Task<void>()>>> steps{
      {"occasions", [&] { return stores.occasions.clear(); }},
      {"places", [&] { return stores.places.clear(); }},
      {"scan marks", [&] { return stores.scanMarks.clearAll(); }},
      {"view counts", [&] { return stores.viewCounts.clear(); }},
      {"hashes", [&] { return stores.hashes.clear(); }},
      {"trips settings",
       [&]() -> Task<void> {
         // Calling an empty std::function would throw, so without one this step does nothing.
         if (forgetTrips) co_await forgetTrips();
       }},
  };
  for (const auto& [label, step] : steps) {
    try {
      co_await step();
    } catch (...) {
      log::warning(std::string("Could not clear ") + label +
                   " at sign-out: " + log::describe(std::current_exception()));
    }
  }
}

}  // namespace lumarex
