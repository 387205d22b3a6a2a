#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lumarex {

class SyncEngineState;

// An order-independent digest over (media id, album id) pairs, the same the
// service reports for the account's library: the XOR of SHA-256("mediaId|
// albumId") over the pairs. Adding a pair twice cancels it, so callers add
// each media id once.
class LibraryDigest {
 public:
  // The digest of no pairs: 64 zeros.
  static constexpr std::string_view empty = "0000000000000000000000000000000000000000000000000000000000000000";

  void add(std::string_view mediaId, std::string_view albumId);
  // 64 lower-case hex digits.
  std::string hex() const;
  std::int64_t count() const { return count_; }

 private:
  std::array<unsigned char, 32> bytes_{};
  std::int64_t count_ = 0;
};

// What this device holds or owes of the library, counted like the service
// counts the account's: every media record except an upload placeholder,
// then every owed download not parked (its row's album, "" without one),
// then every excluded row except one whose album is missing here and was
// not deleted on the service. Each media id counts once, under the first
// source that names it.
struct DeviceLibrarySummary {
  std::int64_t count = 0;
  std::string digest;

  bool operator==(const DeviceLibrarySummary&) const = default;
};
DeviceLibrarySummary deviceLibrarySummary(const SyncEngineState& state);

}  // namespace lumarex
