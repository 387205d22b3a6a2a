/*
 * Keeps a storage server's objects as plain files and lets a test switch on its failures. The
 * transport's storage calls go through contact(), which either throws the active fault or records
 * the call, and only then touch the folder. The access hands out one shared transport, or throws
 * the reason why it cannot. Faults and records are public members that a test may change or read
 * between calls.
 */
#pragma once

#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/trim_white_space.hpp"
#include "services/device_storage/device_storage_access.hpp"
#include "services/device_storage/device_storage_transport.hpp"
#include "services/sync/sync_transfer_errors.hpp"

namespace lumarex::testing {

// Own storage in a local folder: objects are files under the root by their
// keys. Switches make every contact fail as a server would: refused (403),
// credentials refused (401), stalled, or an upload stored short; single keys
// can be made to fail their deletion.
class FolderStorageTransport final : public DeviceStorageTransport {
 public:
  // Read afresh on each call, so a switch can be flipped between two calls. `shortWrite` affects
  // upload alone and `failingDeletes` deleteObject alone; the other three act through contact().
  struct Faults {
    bool refuse = false;
    bool unauthorized = false;
    bool stall = false;
    bool shortWrite = false;
    // Keys whose deletion fails with the given storage status.
    std::map<std::string, int> failingDeletes;
  };

  FolderStorageTransport(std::filesystem::path root, StorageKind kind) : root_(std::move(root)), kind_(kind) {
    std::filesystem::create_directories(root_);
  }

  Faults faults;
  // Every call that reached the server, as "delete <key>", "upload <key>" ….
  std::vector<std::string> contacts;
  // Set by close() for the test to read; the calls here do not consult it.
  bool closed = false;

  const std::filesystem::path& root() const { return root_; }
  // Joins without any check; the calls that take a key pass it through assertSafeObjectKey first.
  std::filesystem::path pathOf(const std::string& key) const { return root_ / key; }

  StorageKind kind() const override { return kind_; }
  std::optional<std::string> hostKeyFingerprint() const override { return std::nullopt; }

  Task<std::vector<DeviceStorageCheck>> probe() override {
    std::vector<DeviceStorageCheck> checks;
    const std::string folder = std::string(kDeviceStorageProbePrefix) + "1";
    // Runs one step and records its result; a std::exception becomes a failed check with its
    // message, so the later steps still run.
    const auto step = [&](const char* name, const std::function<bool()>& action) {
      try {
        checks.push_back({name, action(), std::nullopt});
      } catch (const std::exception& error) {
        checks.push_back({name, false, std::string(error.what())});
      }
    };
    step("connect", [&] {
      // The only contact() of the probe: a switched-on fault fails "connect", and a probe adds at
      // most one entry to `contacts`.
      contact("probe");
      // create_directories returns false for a folder that already exists, so the second test
      // accepts one left by an earlier probe.
      return std::filesystem::create_directories(root_ / folder) || std::filesystem::is_directory(root_ / folder);
    });
    step("write", [&] {
      std::ofstream(root_ / folder / kDeviceStorageProbeFile) << kDeviceStorageProbeText;
      return true;
    });
    step("read", [&] { return readText(root_ / folder / kDeviceStorageProbeFile) == kDeviceStorageProbeText; });
    step("delete", [&] {
      std::filesystem::remove_all(root_ / folder);
      return !std::filesystem::exists(root_ / folder / kDeviceStorageProbeFile);
    });
    co_return checks;
  }

  Task<bool> exists(std::string key) override {
    assertSafeObjectKey(key);
    contact("exists " + key);
    co_return std::filesystem::is_regular_file(pathOf(key));
  }

  Task<void> upload(std::uint64_t size, std::string, std::string key, std::filesystem::path source,
                    std::chrono::milliseconds, SyncTransferLimits) override {
    assertSafeObjectKey(key);
    contact("upload " + key);
    // A source longer than `size` is cut and a shorter one is refused before anything is stored:
    // for size 10, 14 bytes store 10 and 6 bytes throw. A source that cannot be opened reads as
    // empty.
    std::string bytes = readText(source).substr(0, size);
    if (bytes.size() < size) throw SyncMediaTransferException("The file ended early.", std::nullopt);
    std::filesystem::create_directories(pathOf(key).parent_path());
    // The cut file stays in the folder when the error is thrown: of 10 bytes, 5 remain under the
    // key.
    if (faults.shortWrite) bytes.resize(bytes.size() / 2);
    std::ofstream(pathOf(key), std::ios::binary) << bytes;
    if (faults.shortWrite) throw SyncMediaTransferException("The stored size does not match.", std::nullopt);
    co_return;
  }

  Task<void> downloadToFile(SyncTransferLimits, std::string key, std::filesystem::path localPath,
                            std::chrono::milliseconds) override {
    assertSafeObjectKey(key);
    contact("download " + key);
    // Checked before the local path is touched, so a missing object leaves an existing local file
    // as it was.
    if (!std::filesystem::is_regular_file(pathOf(key))) throw SyncMediaTransferException("Not found.", 404);
    std::filesystem::create_directories(localPath.parent_path());
    std::filesystem::copy_file(pathOf(key), localPath, std::filesystem::copy_options::overwrite_existing);
    co_return;
  }

  Task<void> deleteObject(std::string key) override {
    assertSafeObjectKey(key);
    contact("delete " + key);
    // The attempt is already in `contacts` by now, and the object's file stays in place.
    if (const auto failing = faults.failingDeletes.find(key); failing != faults.failingDeletes.end()) {
      throw SyncMediaTransferException("Could not delete a file from the storage server.", failing->second);
    }
    // Removing a file that does not exist is no error, so deleting an absent key succeeds.
    std::filesystem::remove(pathOf(key));
    co_return;
  }

  Task<std::optional<std::string>> readLocationId() override {
    contact("read marker");
    if (!std::filesystem::exists(root_ / kDeviceStorageMarkerName)) co_return std::nullopt;
    const std::string text = readText(root_ / kDeviceStorageMarkerName);
    const std::string id(trimWhiteSpace(text));
    // Trimming drops the newline that writeLocationId adds; a blank marker counts as no id.
    co_return id.empty() ? std::nullopt : std::optional<std::string>(id);
  }

  Task<void> writeLocationId(std::string id) override {
    contact("write marker");
    std::ofstream(root_ / kDeviceStorageMarkerName, std::ios::binary) << id << "\n";
    co_return;
  }

  void close() override { closed = true; }

 private:
  // Throws before recording, so `contacts` holds only calls that got past the faults. The order
  // decides when several are set: `unauthorized` with `refuse` gives 401.
  void contact(std::string what) {
    if (faults.unauthorized) throw SyncMediaTransferException("The storage refused the credentials.", 401);
    if (faults.refuse) throw SyncMediaTransferException("The storage refused the request.", 403);
    if (faults.stall) throw SyncTransferTimeout(SyncTransferTimeout::kStalled);
    contacts.push_back(std::move(what));
  }

  static std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path root_;
  StorageKind kind_;
};

// The access over one folder transport: `unavailable` makes every
// transportFor fail with that reason; dropTransport closes and counts.
class FolderStorageAccess final : public DeviceStorageAccess {
 public:
  // `transport` must not be null, since transportFor and dropTransport dereference it.
  explicit FolderStorageAccess(std::shared_ptr<FolderStorageTransport> transport) : transport_(std::move(transport)) {}

  std::optional<DeviceStorageUnavailableReason> unavailable;
  int drops = 0;
  // Filled before any check in transportFor, so refused requests count, as do those made by
  // ensureLocationId.
  std::vector<StorageKind> asked;

  bool supports(StorageKind kind) const override { return deviceStorageSupports(kind); }
  Task<void> clearCredentials() override {
    dropTransport();
    co_return;
  }
  Task<std::shared_ptr<DeviceStorageTransport>> transportFor(StorageKind kind, std::optional<std::string>) override {
    asked.push_back(kind);
    if (!supports(kind)) throw DeviceStorageUnavailableException(DeviceStorageUnavailableReason::unsupported, kind);
    if (unavailable) throw DeviceStorageUnavailableException(*unavailable, kind);
    // A supported kind other than the transport's own looks like one whose credentials were never
    // saved.
    if (kind != transport_->kind()) {
      throw DeviceStorageUnavailableException(DeviceStorageUnavailableReason::missingCredentials, kind);
    }
    co_return transport_;
  }
  // Returns the reason where transportFor would throw it, and adds nothing to `asked`.
  Task<std::optional<DeviceStorageUnavailableReason>> unavailableReason(StorageKind kind,
                                                                        std::optional<std::string>) override {
    if (!supports(kind)) co_return DeviceStorageUnavailableReason::unsupported;
    co_return unavailable;
  }
  // An id already in the marker wins; a new one is written only when there is none, so repeated
  // calls return the same id. Errors from transportFor pass through.
  Task<std::string> ensureLocationId(StorageKind kind) override {
    auto transport = co_await transportFor(kind, std::nullopt);
    if (auto id = co_await transport->readLocationId()) co_return *id;
    const std::string id = newDeviceStorageLocationId();
    co_await transport->writeLocationId(id);
    co_return id;
  }
  // clearCredentials comes through here and counts as a drop too. The transport is kept, so later
  // requests get the same object.
  void dropTransport() override {
    ++drops;
    transport_->close();
  }
  Task<SavedDeviceStorageCredentials> readCredentials(KeyringPrompt) override {
    co_return SavedDeviceStorageCredentials::none();
  }
  Task<void> saveCredentials(DeviceStorageCredentials) override { co_return; }
  // Ignores the credentials and `unavailable`, and records nothing in `asked`.
  std::shared_ptr<DeviceStorageTransport> transportForUnsaved(DeviceStorageCredentials, ConfirmHostKey) override {
    return transport_;
  }

 private:
  std::shared_ptr<FolderStorageTransport> transport_;
};

}  // namespace lumarex::testing
