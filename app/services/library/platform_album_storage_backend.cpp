/*
 * Connects the album storage backend to the killable worker, which reads the capture times of
 * images for it.
 */
#include "services/library/platform_album_storage_backend.hpp"

#include "services/worker/killable_job_kinds.hpp"
#include "services/worker/killable_worker.hpp"

namespace lumarex {

ImageTakenAtJob killableImageTakenAtJob(KillableWorker& worker) {
  // Holds the worker by reference, so the worker must outlive the job.
  return [&worker](std::vector<std::string> paths) -> Task<std::optional<nlohmann::json>> {
    // Taken first, because `paths` is moved into the request below.
    const auto deadline = exifWorkerDeadline(static_cast<int>(paths.size()));
    co_return co_await worker.run(std::string(killable_jobs::imageTakenAt), nlohmann::json{{"paths", std::move(paths)}},
                                  deadline);
  };
}

std::unique_ptr<AlbumStorageBackend> createPlatformAlbumStorageBackend() {
  return std::make_unique<IoAlbumStorageBackend>(
      IoAlbumStorageBackend::Options{.imageTakenAt = killableImageTakenAtJob(KillableWorker::platform())});
}

}  // namespace lumarex
