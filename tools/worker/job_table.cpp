/*
 * Maps job ids to the functions that do the work in the worker process. `main` passes its
 * command-line argument to `findJob`, runs the returned entry's function on the parsed input and
 * prints the JSON it gives back. Jobs share no mutable state here. A missing key makes `at` throw,
 * which `main` turns into exit code 70 with no output.
 */
#include "worker/job_table.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "media/metadata/capture_time.hpp"
#include "media/metadata/image_details_parse.hpp"
#include "media/metadata/position_text.hpp"
#include "services/intelligence/thumbnail_hash_file.hpp"
#include "services/worker/killable_job_kinds.hpp"

namespace lumarex::worker {
namespace {

// The images are read one after another; the caller's deadline grows with
// their number.
nlohmann::json readImageTakenAtChunk(const nlohmann::json& input) {
  // Read once, so the whole chunk is judged against the same moment.
  const auto now = metadata::currentMoment();
  // Starts as an array so that empty `paths` answers [] rather than null, which would signal
  // failure.
  nlohmann::json results = nlohmann::json::array();
  for (const auto& path : input.at("paths")) {
    std::optional<metadata::Moment> takenAt;
    if (path.is_string()) takenAt = metadata::readImageTakenAt(path.get<std::string>(), now);
    if (takenAt) {
      results.push_back(takenAt->time_since_epoch().count());
    } else {
      results.push_back(nullptr);
    }
  }
  return results;
}

// One answer per path, in order; an entry that is not a path cannot be read.
nlohmann::json readPositionChunk(const nlohmann::json& input) {
  nlohmann::json results = nlohmann::json::array();
  for (const auto& path : input.at("paths")) {
    // A non-string entry yields the unreadable marker, while a reader result without text becomes
    // null below; callers can tell the two apart.
    const auto text = path.is_string() ? metadata::readPositionText(path.get<std::string>())
                                       : std::optional<std::string>(metadata::kUnreadablePosition);
    if (text) {
      results.push_back(*text);
    } else {
      results.push_back(nullptr);
    }
  }
  return results;
}

nlohmann::json echo(const nlohmann::json& input) {
  return input;
}

// The caller's deadline ends the process long before this bound; clamping
// keeps the conversion to the clock's nanoseconds from overflowing.
constexpr long long kLongestSleepMs = 24LL * 60 * 60 * 1000;

nlohmann::json sleepThenAnswer(const nlohmann::json& input) {
  const auto& sleepMs = input.at("sleepMs");
  // Without this check, `get` would silently truncate 1.5 to 1.
  if (!sleepMs.is_number_integer()) throw std::invalid_argument("sleepMs is not a whole number");
  // A negative value such as -5 becomes 0, and 100000000 becomes 86400000.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(sleepMs.get<long long>(), 0LL, kLongestSleepMs)));
  // Looked up after the sleep, so a missing `value` throws only once the time has passed.
  return input.at("value");
}

// Raises the signal in the worker itself, so by default the process dies without reaching `main`'s
// catch block.
nlohmann::json crash(const nlohmann::json&) {
  std::raise(SIGSEGV);
  return nullptr;
}

nlohmann::json fail(const nlohmann::json&) {
  throw std::runtime_error("the job failed on purpose");
}

nlohmann::json imageDetails(const nlohmann::json& input) {
  const auto request = metadata::ImageDetailsRequest::fromJson(input);
  return metadata::parseImageDetails(request).toJson();
}

nlohmann::json hashThumbnails(const nlohmann::json& input) {
  std::vector<std::string> paths;
  // A non-string entry still takes a slot, keeping the list aligned with `paths`.
  for (const auto& path : input.at("paths")) paths.push_back(path.is_string() ? path.get<std::string>() : "");
  nlohmann::json results = nlohmann::json::array();
  for (const auto& hash : hashThumbnailFiles(paths)) {
    // Each answer is a pair: the hex hash or null, then the transient flag.
    results.push_back(
        nlohmann::json::array({hash.hex ? nlohmann::json(*hash.hex) : nlohmann::json(nullptr), hash.transient}));
  }
  return results;
}

constexpr JobKind kJobs[] = {
    {killable_jobs::imageTakenAt, readImageTakenAtChunk},
    {killable_jobs::testEcho, echo},
    {killable_jobs::testSleep, sleepThenAnswer},
    {killable_jobs::testCrash, crash},
    {killable_jobs::testThrow, fail},
    {killable_jobs::imageDetails, imageDetails},
    {killable_jobs::gpsChunk, readPositionChunk},
    {killable_jobs::dhashBatch, hashThumbnails},
};

}  // namespace

std::span<const JobKind> jobTable() {
  return kJobs;
}

// Matches the id exactly; the pointer stays valid for the whole run because the table is static.
const JobKind* findJob(std::string_view id) {
  for (const auto& job : kJobs) {
    if (job.id == id) return &job;
  }
  return nullptr;
}

}  // namespace lumarex::worker
