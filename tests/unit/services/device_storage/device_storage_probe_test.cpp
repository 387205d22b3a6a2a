// What the client writes on the user's storage and how it reads it back,
// the same for every transport.
#include "services/device_storage/device_storage_probe.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/async.hpp"
#include "services/device_storage/device_storage_unavailable.hpp"
#include "services/sync/sync_transfer_errors.hpp"

namespace lumarex {
namespace {

// The number is appended in plain decimal, so 1'700'000'000'123 becomes the suffix 1700000000123,
// and the leading dot is part of the name. The file path is the folder, one slash and a fixed file
// name.
TEST(DeviceStorageProbeNames, FolderFileAndText) {
  EXPECT_EQ(deviceStorageProbeFolder(1'700'000'000'123), ".lumarex-probe-1700000000123");
  EXPECT_EQ(deviceStorageProbeFilePath(".lumarex-probe-5"), ".lumarex-probe-5/probe.txt");
  // 7 + 1 + 7 + 1 + 5 characters, with no line feed at the end, unlike the marker.
  EXPECT_EQ(kDeviceStorageProbeText.size(), 21u);
  EXPECT_TRUE(isDeviceStorageProbeText("lumarex storage probe"));
  // The comparison is exact. A single extra line feed makes it fail, while reading a marker trims
  // white space.
  EXPECT_FALSE(isDeviceStorageProbeText("lumarex storage probe\n"));
  EXPECT_FALSE(isDeviceStorageProbeText(""));
}

TEST(DeviceStorageMarker, WrittenAsTheIdAndOneLineFeed) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  EXPECT_EQ(deviceStorageMarkerBytes(id), id + "\n");
  // 36 characters of the id plus the line feed.
  EXPECT_EQ(deviceStorageMarkerBytes(id).size(), 37u);
}

TEST(DeviceStorageMarker, ReadTrimmedLossyAndEmptyIsNone) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> id;
  };
  // Trimming covers Unicode white space: U+00A0 is two bytes in UTF-8 and both must go. Text that
  // is empty after trimming counts as no id, and a byte that is not valid UTF-8 turns into U+FFFD
  // instead of failing the read.
  const std::vector<Case> cases = {
      {"as written", "loc-1\n", "loc-1"},
      {"spaces and blank lines around", "\n\n  loc-1  \r\n\n", "loc-1"},
      {"only white space", " \t\r\n ", std::nullopt},
      {"empty", "", std::nullopt},
      {"no-break spaces around", "\u00a0loc-1\u00a0", "loc-1"},
      {"malformed bytes replaced", "loc-\xff-1", "loc-\uFFFD-1"},
      {"white space inside kept", "loc 1", "loc 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(deviceStorageMarkerId(c.bytes), c.id) << c.name;
}

TEST(DeviceStorageProbeStep, PassesFailsAndTurnsAFailureIntoItsDetail) {
  auto step = [](std::function<Task<bool>()> action,
                 std::function<std::optional<std::string>(const std::exception_ptr&)> describe = {}) {
    // An omitted describe arrives here as an empty std::function, so the step has to fall back to
    // the exception's own text.
    return runUntilComplete(runDeviceStorageProbeStep("write", std::move(action), std::move(describe)));
  };
  EXPECT_EQ(step([]() -> Task<bool> { co_return true; }), (DeviceStorageCheck{"write", true, std::nullopt}));
  EXPECT_EQ(step([]() -> Task<bool> { co_return false; }), (DeviceStorageCheck{"write", false, std::nullopt}));
  EXPECT_EQ(step([]() -> Task<bool> {
              throw SyncMediaTransferException("Could not write.", 507);
              // Never reached, but it makes the lambda a coroutine. Without it the exception would
              // leave the call itself instead of being carried by the task until it is awaited.
              co_return true;
            }),
            (DeviceStorageCheck{"write", false, "SyncMediaTransferException: Could not write."}));
  // A transport may word one failure its own way; the others keep theirs.
  auto hostKey = [](const std::exception_ptr& failure) -> std::optional<std::string> {
    try {
      // Rethrowing is how the type behind an exception_ptr is found. Returning nullopt hands the
      // wording back to the step.
      std::rethrow_exception(failure);
    } catch (const DeviceStorageUnavailableException&) {
      return "The server identified itself with a different key than before.";
    } catch (...) {
      return std::nullopt;
    }
  };
  EXPECT_EQ(step(
                []() -> Task<bool> {
                  throw DeviceStorageUnavailableException(DeviceStorageUnavailableReason::hostKeyChanged,
                                                          StorageKind::sftp);
                  co_return true;
                },
                hostKey)
                .detail,
            "The server identified itself with a different key than before.");
  EXPECT_EQ(step(
                []() -> Task<bool> {
                  // hostKey answers nullopt for this type, so the detail is what(), which for a
                  // runtime_error is the bare message without a class name.
                  throw std::runtime_error("socket closed");
                  co_return true;
                },
                hostKey)
                .detail,
            "socket closed");
}

}  // namespace
}  // namespace lumarex
