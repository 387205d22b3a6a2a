#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "service/replies.hpp"
#include "service/service_state.hpp"

namespace lumarex::test_service {

// The storage an account keeps its media bytes on, as the service records
// it. The S3 secret key is never kept: checks here are scripted.
struct OwnStorageConfiguration {
  std::string provider = "s3";
  std::string storageKind = "s3";  // "s3", "webdav", "sftp"
  std::optional<std::string> displayHost;
  std::optional<std::string> endpoint;
  std::optional<std::string> region;
  std::optional<std::string> bucket;
  std::optional<std::string> keyPrefix;
  std::optional<std::string> accessKey;
  bool usePathStyle = false;
  bool verified = false;
  std::optional<std::string> lastError;
  std::optional<std::string> locationId;
  bool credentialsOnDevice() const { return storageKind != "s3"; }
  bool operator==(const OwnStorageConfiguration&) const = default;
};

// The own-storage area: every account's configuration, and the checks a
// test scripted to fail for it (step name to the detail reported).
class OwnStorageState : public AreaState {
 public:
  void reset() override;

  std::map<std::int64_t, OwnStorageConfiguration> configurations;
  std::map<std::int64_t, std::map<std::string, std::string>> failingChecks;
};

// The S3 checks in the order they run; the first failing one ends the run.
inline const std::vector<std::string>& s3CheckSteps() {
  static const std::vector<std::string> steps{"connect", "write", "read", "sign", "delete"};
  return steps;
}

Json ownStorageConfigurationJson(const OwnStorageConfiguration& configuration);

class TestService;
void registerOwnStorageRoutes(TestService& service);

}  // namespace lumarex::test_service
