#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "service/service_state.hpp"

namespace lumarex::test_service {

// A public link of one album of its owner.
struct PublicLink {
  std::int64_t id = 0;
  std::string token;  // 32 letters and digits
  std::int64_t ownerId = 0;
  std::string clientAlbumId;
  std::optional<PasswordHash> password;
  std::optional<TimePoint> expiresAt;
  bool allowDownloads = false;
  int viewCount = 0;
  TimePoint createdAt;
  std::optional<TimePoint> revokedAt;
  std::optional<TimePoint> lastViewedAt;
  int failedPasswordAttempts = 0;
  bool passwordLocked = false;
};

// What the public album serves for one item instead of its own bytes, set
// by a test.
enum class PreviewStandIn {
  brokenImage,  // bytes that are no image
  oversized,    // a body of 20 MiB and one byte
  otherScheme,  // an address that is not https
};

struct PreviewOverride {
  PreviewStandIn kind = PreviewStandIn::brokenImage;
  std::string blobFile;  // the stand-in bytes, for the first two
  std::string url;       // for otherScheme
};

// The public-link area.
class PublicLinkState : public AreaState {
 public:
  void reset() override;

  std::map<std::int64_t, PublicLink> links;  // by id
  std::int64_t nextId = 1;
  // Wrong passwords in a row after which a link locks until its owner unlocks it.
  int lockoutAttempts = 5;
  // How long the preview and thumbnail addresses of an opened album hold.
  std::chrono::seconds previewUrlLifetime = std::chrono::hours(2);
  std::map<std::pair<std::int64_t, std::string>, PreviewOverride> previewOverrides;  // (owner, media id)

  PublicLink* byToken(const std::string& token);
};

// Makes the public album hand out `kind` for one item of the owner (its own
// bytes again without a kind). Stand-in bytes are written to `blobDir`;
// `url` is the address of another scheme (an "http:" one when empty).
void standInPreview(ServiceData& data, const std::filesystem::path& blobDir, const std::string& origin,
                    std::int64_t ownerId, const std::string& clientMediaId, std::optional<PreviewStandIn> kind,
                    const std::string& url = {});

class TestService;
void registerPublicAlbumRoutes(TestService& service);

}  // namespace lumarex::test_service
