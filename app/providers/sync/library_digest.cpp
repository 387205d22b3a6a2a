/*
 * Computes the digest and count by which this device's library can be compared with the account's.
 * deviceLibrarySummary feeds the state's three sources through one filter into a LibraryDigest,
 * which folds each pair's hash into a running XOR.
 */
#include "providers/sync/library_digest.hpp"

#include <openssl/evp.h>

#include <set>
#include <stdexcept>

#include "providers/sync/sync_engine_state.hpp"

namespace lumarex {

void LibraryDigest::add(std::string_view mediaId, std::string_view albumId) {
  std::string pair;
  pair.reserve(mediaId.size() + 1 + albumId.size());
  // The separator keeps ids "ab" and "c" apart from "a" and "bc".
  pair.append(mediaId).append("|").append(albumId);
  std::array<unsigned char, EVP_MAX_MD_SIZE> sum{};
  unsigned int size = 0;
  if (EVP_Digest(pair.data(), pair.size(), sum.data(), &size, EVP_sha256(), nullptr) != 1 || size != bytes_.size()) {
    throw std::runtime_error("SHA-256 is not available");
  }
  for (std::size_t i = 0; i < bytes_.size(); ++i) bytes_[i] ^= sum[i];
  ++count_;
}

std::string LibraryDigest::hex() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes_.size() * 2);
  for (const unsigned char byte : bytes_) {
    // High half first: byte 0xA7 gives "a" and then "7".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0xF]);
  }
  return text;
}

DeviceLibrarySummary deviceLibrarySummary(const SyncEngineState& state) {
  LibraryDigest digest;
  std::set<std::string_view> counted;
  auto add = [&](std::string_view mediaId, std::string_view albumId) {
    // A repeated media id is skipped even under another album, so the order of the loops below
    // decides which album is hashed.
    if (counted.insert(mediaId).second) digest.add(mediaId, albumId);
  };
  for (const auto& [id, record] : state.mediaRecords()) {
    if (!record.isUploadPlaceholder()) add(id, record.albumId);
  }
  for (const auto& [id, owed] : state.owedDownloads()) {
    if (!owed.parked()) add(owed.item.clientMediaId, owed.item.clientAlbumId.value_or(""));
  }
  for (const auto& [id, row] : state.excludedRows()) {
    const bool missingHere = row.reason == ExcludedReason::albumMissing;
    // Such a row is left out of both count and digest until its album is known to be deleted on
    // the service.
    if (missingHere && !state.serverDeletedAlbumIds().contains(row.albumId)) continue;
    add(id, row.albumId);
  }
  return {digest.count(), digest.hex()};
}

}  // namespace lumarex
