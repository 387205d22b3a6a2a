// Changes to an account's library made as another client would make them.
#include <fcntl.h>
#include <unistd.h>

#include <fstream>

#include "service/service_crypto.hpp"
#include "service/sync_state.hpp"
#include "service/test_service.hpp"

namespace lumarex::test_service {

namespace {

// Each byte becomes two lowercase digits, high half first: 0xaf gives "af". The cast to unsigned
// matters because a plain char may be negative, and shifting it would then index outside the
// digits.
std::string hexOf(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xf];
  }
  return text;
}

}  // namespace

// The bytes are written to a new file before the state's lock is taken, and the row that names
// them is stored afterwards, so a reader of the state does not meet the row before its file
// exists. Size and checksum are computed from the bytes and replace whatever the caller put in the
// row.
SyncMediaRow addMediaAsAnotherClient(TestService& service, std::int64_t accountId, SyncMediaRow row,
                                     const std::string& bytes) {
  const std::string fileName = "client-" + randomAlphanumeric(16, true) + ".blob";
  {
    std::ofstream out(service.blobDir() / fileName, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("the bytes could not be stored");
  }
  row.sizeBytes = static_cast<std::int64_t>(bytes.size());
  row.checksumSha256 = hexOf(sha256(bytes));
  row.blobFile = fileName;
  // A key the caller set is kept; otherwise item "abc" of account 7 gets "media/7/abc".
  if (row.objectKey.empty()) row.objectKey = "media/" + std::to_string(accountId) + "/" + row.clientMediaId;
  return service.state().with([&](ServiceData& data) {
    SyncState& sync = data.area<SyncState>();
    // The previous blob has to be looked up before putMedia replaces the row, since the row holds
    // its file name.
    const auto old = sync.library(accountId).media.find(row.clientMediaId);
    if (old != sync.library(accountId).media.end() && !old->second.blobFile.empty()) {
      std::filesystem::remove(service.blobDir() / old->second.blobFile);
    }
    return sync.putMedia(accountId, std::move(row), data.now());
  });
}

// The file name is copied out under the lock, and the file is changed after the lock is released.
// The row keeps its old checksum, so the stored bytes no longer match it.
bool corruptBlob(TestService& service, std::int64_t accountId, const std::string& clientMediaId, std::uint64_t atByte) {
  const std::string fileName = service.state().with([&](ServiceData& data) {
    const SyncLibrary& library = data.area<SyncState>().library(accountId);
    const auto found = library.media.find(clientMediaId);
    return found == library.media.end() ? std::string() : found->second.blobFile;
  });
  if (fileName.empty()) return false;
  const int fd = ::open((service.blobDir() / fileName).c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  char byte = 0;
  // An offset at or past the end reads zero bytes, so nothing is written and the result is false;
  // the file is never made longer.
  bool done = ::pread(fd, &byte, 1, static_cast<off_t>(atByte)) == 1;
  // Inverting all eight bits changes any value, for example 0x41 to 0xbe. A second call at the
  // same offset restores the original byte.
  byte = static_cast<char>(byte ^ 0xff);
  done = done && ::pwrite(fd, &byte, 1, static_cast<off_t>(atByte)) == 1;
  ::close(fd);
  return done;
}

// All sessions of the account under this device name are revoked, and the result counts those that
// changed. Sessions revoked earlier are not counted, so repeating the call gives 0.
int revokeDevice(TestService& service, std::int64_t accountId, const std::string& deviceName) {
  return service.state().with([&](ServiceData& data) {
    int revoked = 0;
    for (auto& session : data.sessions) {
      if (session.accountId == accountId && session.deviceName == deviceName && !session.revoked) {
        session.revoked = true;
        ++revoked;
      }
    }
    return revoked;
  });
}

}  // namespace lumarex::test_service
