#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "core/clock.hpp"
#include "core/single_flight.hpp"
#include "core/task.hpp"
#include "services/http/http_client.hpp"

namespace lumarex {

// The account's profile photo as a local file the avatar view can show.
class ProfilePhotoCache {
 public:
  virtual ~ProfilePhotoCache() = default;
  // The local file of the photo at `url`, downloading it when needed; none
  // when it cannot be had. Never fails.
  virtual Task<std::optional<std::filesystem::path>> resolve(std::string url) = 0;
  // The remembered file of `url`; never downloads, never touches the disk.
  virtual std::optional<std::filesystem::path> cachedPathFor(const std::string& url) const = 0;
  // Forgets every file and failure and deletes the cache folder.
  virtual Task<void> clear() = 0;
};

// How the photo may be fetched. The service hands over the URL, so the fetch
// is held to https, a few redirects, no credentials and a size cap, and it
// never carries the bearer token.
struct ProfilePhotoFetchPolicy {
  std::chrono::milliseconds timeout{30'000};
  std::int64_t maxBytes = 4'194'304;
  int maxRedirects = 3;
  // Plain http to 127.0.0.1, ::1 or localhost: for the tests' loopback
  // servers only.
  bool allowLoopbackHttp = false;
};

// The cache in the folder "profile_photos" of the application support
// directory (0700, files 0600): one photo kept, named by the SHA-256 of its
// URL; one download shared by concurrent callers; a failed URL is tried
// again only 30 s after its failure.
class IoProfilePhotoCache final : public ProfilePhotoCache {
 public:
  // Downloads through `http`, the app's one HTTP client.
  IoProfilePhotoCache(std::filesystem::path supportDirectory, HttpClient& http, const Clock& clock,
                      ProfilePhotoFetchPolicy policy = {});

  Task<std::optional<std::filesystem::path>> resolve(std::string url) override;
  std::optional<std::filesystem::path> cachedPathFor(const std::string& url) const override;
  Task<void> clear() override;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  struct Download {
    SingleFlight flight;
    std::optional<std::filesystem::path> result;
  };
  Task<std::optional<std::filesystem::path>> download(std::string url);
  // The body of a 200 answer of 1 to maxBytes bytes; none otherwise.
  Task<std::optional<std::string>> fetch(std::string url);
  void recordFailure(const std::string& url);

  std::filesystem::path folder_;
  HttpClient& http_;
  const Clock& clock_;
  ProfilePhotoFetchPolicy policy_;
  std::map<std::string, std::filesystem::path> resolved_;
  std::map<std::string, std::shared_ptr<Download>> inFlight_;
  std::map<std::string, Clock::MonotonicTime> failures_;
  std::set<std::filesystem::path> writing_;
};

// The cache's file name of a URL: 64 lower-case hex digits of the SHA-256 of
// the URL's UTF-16 code units taken one low byte each, and ".img".
std::string profilePhotoFileName(const std::string& url);

// What the session's local-data delegate calls when a session starts or ends.
Task<void> clearProfilePhotoCache(ProfilePhotoCache& cache);

}  // namespace lumarex
