/*
 * Empties the service's deletion queue batch by batch: fetch the entries, delete the objects one
 * after another, then report the ids that went through. The report comes before any storage error
 * is thrown again, so finished work is not lost with it. A batch that was not fully deleted ends
 * the pass.
 */
#include "providers/sync/own_storage_deletion_pass.hpp"

#include <exception>
#include <vector>

#include "services/device_storage/device_storage_unavailable.hpp"
#include "services/sync/sync_repository.hpp"

namespace lumarex {

namespace {

constexpr int kMaxBatches = 5;

[[noreturn]] void throwLocationMismatch(StorageKind kind) {
  throw DeviceStorageUnavailableException(DeviceStorageUnavailableReason::locationMismatch, kind);
}

}  // namespace

Task<void> removeDeletedFromOwnStorage(SyncRepository& repository, std::string token, StorageKind kind,
                                       std::optional<std::string> locationId, std::function<bool()> current) {
  for (int batch = 0; batch < kMaxBatches; ++batch) {
    std::vector<OwnStorageDeletion> queue;
    try {
      queue = co_await repository.fetchOwnStorageDeletions(token, locationId);
    } catch (const ApiException& error) {
      if (SyncRepository::isStorageLocationMismatch(error)) throwLocationMismatch(kind);
      co_return;
    }
    if (queue.empty() || !current()) co_return;

    std::vector<std::int64_t> done;
    std::exception_ptr ended;
    for (const OwnStorageDeletion& entry : queue) {
      // Leaves only the walk, not the function, so the ids already done are still reported below.
      if (!current()) break;
      try {
        co_await repository.deleteFromOwnStorage(kind, entry.objectKey);
        done.push_back(entry.id);
      } catch (const DeviceStorageUnavailableException&) {
        // Held back until the report is sent, because a coroutine cannot wait inside a catch
        // block.
        ended = std::current_exception();
      } catch (...) {
        // Stays queued on the service and comes back in a later pass.
      }
      if (ended) break;
    }
    try {
      co_await repository.completeOwnStorageDeletions(done, locationId, token);
    } catch (const ApiException& error) {
      // Unreported ids come back in a later batch and are deleted again.
      if (SyncRepository::isStorageLocationMismatch(error)) throwLocationMismatch(kind);
    }
    if (ended) std::rethrow_exception(ended);
    // With 2 of 3 entries done, another fetch could bring the failed one straight back.
    if (done.size() < queue.size()) co_return;
  }
}

}  // namespace lumarex
