/*
 * Turns media paths into perceptual hashes by way of their thumbnails, one at a time in the
 * calling thread or as a batch in the worker. Both ways keep apart a failure that may pass and one
 * that is final: the single way throws for the first and returns none for the second, while the
 * batch way writes both into an outcome per path. The batch resolves all thumbnails, sends only
 * those that exist to the worker, and puts the answers back at the positions of their paths.
 */
#include "services/intelligence/perceptual_hash_source_io.hpp"

#include <exception>
#include <nlohmann/json.hpp>
#include <utility>

#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "services/intelligence/thumbnail_hash_file.hpp"
#include "services/worker/killable_job_kinds.hpp"
#include "services/worker/killable_worker.hpp"

namespace lumarex {
namespace {

// The pointer must hold an exception; rethrowing it is the way to reach its message.
std::string describe(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// The helper's answer for `count` thumbnails, or none when it is not one.
std::optional<std::vector<ThumbnailHash>> readAnswer(const std::optional<nlohmann::json>& answer, std::size_t count) {
  // The answer is an array of pairs, each a hex string or null followed by the transient flag. One
  // malformed pair or a wrong count rejects the whole answer, since the pairs are matched to files
  // by position alone.
  if (!answer || !answer->is_array() || answer->size() != count) return std::nullopt;
  std::vector<ThumbnailHash> hashes;
  for (const auto& pair : *answer) {
    if (!pair.is_array() || pair.size() != 2 || !pair[1].is_boolean()) return std::nullopt;
    if (!pair[0].is_null() && !pair[0].is_string()) return std::nullopt;
    hashes.push_back(
        {pair[0].is_string() ? std::optional(pair[0].get<std::string>()) : std::nullopt, pair[1].get<bool>()});
  }
  return hashes;
}

PerceptualHashOutcome outcomeOf(const ThumbnailHash& hash) {
  // Tested first, so a transient result is never taken for a final failure when it has no hex.
  if (hash.transient) return {true, std::nullopt};
  if (!hash.hex) return {false, std::nullopt};
  // A hex the helper cannot have meant is as good as no answer.
  const auto parsed = PerceptualHash::parse(*hash.hex);
  return parsed ? PerceptualHashOutcome{false, parsed} : PerceptualHashOutcome{true, std::nullopt};
}

}  // namespace

Task<std::optional<std::string>> PerceptualHashSource::thumbnailFor(std::string path) {
  std::exception_ptr error;
  try {
    co_return co_await thumbnails_.resolveThumbnailPathForHashing(std::move(path));
  } catch (...) {
    error = std::current_exception();
  }
  throw TransientHashFailure(describe(error));
}

Task<std::optional<PerceptualHash>> PerceptualHashSource::hashFromThumbnail(std::string path) {
  const auto thumbnail = co_await thumbnailFor(std::move(path));
  if (!thumbnail) co_return std::nullopt;
  const auto hash = hashThumbnailFile(*thumbnail);
  if (hash.transient) throw TransientHashFailure("thumbnail unreadable");
  if (!hash.hex) co_return std::nullopt;
  co_return PerceptualHash::parse(*hash.hex);
}

Task<std::vector<PerceptualHashOutcome>> PerceptualHashSource::hashBatchFromThumbnails(std::vector<std::string> paths) {
  std::vector<std::optional<PerceptualHashOutcome>> slots(paths.size());
  // Maps the worker's order to the batch order: if the second of three paths has no thumbnail,
  // this holds 0 and 2, and the worker's second hash goes to slot 2.
  std::vector<std::size_t> positions;
  nlohmann::json thumbnailPaths = nlohmann::json::array();
  // Resolved together: the thumbnails already made cost one trip to the
  // files for the whole batch, not two per file.
  std::vector<HashingThumbnail> thumbnails;
  try {
    thumbnails = co_await thumbnails_.resolveThumbnailPathsForHashing(paths);
  } catch (...) {
    // An empty list makes the loop below mark every path transient, so the error does not leave
    // this method.
    thumbnails.clear();
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (i >= thumbnails.size() || thumbnails[i].error) {
      slots[i] = PerceptualHashOutcome{true, std::nullopt};
    } else if (!thumbnails[i].path) {
      slots[i] = PerceptualHashOutcome{false, std::nullopt};
    } else {
      positions.push_back(i);
      thumbnailPaths.push_back(*thumbnails[i].path);
    }
  }
  if (!positions.empty()) {
    // Grows with the files really sent: 10 thumbnails get 2500 ms, 64 get 5200 ms.
    const auto deadline = hashBatchDeadline(positions.size());
    const auto answer = co_await worker_.run(std::string(killable_jobs::dhashBatch),
                                             nlohmann::json{{"paths", std::move(thumbnailPaths)}}, deadline);
    const auto hashes = readAnswer(answer, positions.size());
    for (std::size_t k = 0; k < positions.size(); ++k) {
      slots[positions[k]] = hashes ? outcomeOf((*hashes)[k]) : PerceptualHashOutcome{true, std::nullopt};
    }
  }
  std::vector<PerceptualHashOutcome> outcomes;
  outcomes.reserve(slots.size());
  for (auto& slot : slots) outcomes.push_back(slot.value_or(PerceptualHashOutcome{true, std::nullopt}));
  co_return outcomes;
}

}  // namespace lumarex
