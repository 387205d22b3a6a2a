#include "services/sync/local_sync_file_access.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "core/async.hpp"
#include "core/programs.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// The first 64 hex digits sha256sum prints for `bytes`.
std::string sha256sum(const std::string& bytes) {
  const auto result = programs::run({.argv = {"sha256sum"}, .deadline = std::chrono::seconds(30), .input = bytes});
  EXPECT_TRUE(result.succeeded()) << result.describe();
  return result.out.substr(0, 64);
}

// Bytes that differ at every position, so a read from the wrong place shows.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

struct SizeCase {
  const char* name;
  std::size_t size;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.name;
}

class ContentHashes : public ::testing::TestWithParam<SizeCase> {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/lumarex-file-hashes-XXXXXX";
    dir_ = mkdtemp(dir);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_P(ContentHashes, HashTheLengthHeadAndTailAndTheWholeFile) {
  constexpr std::size_t kPart = 256 * 1024;
  const auto bytes = pattern(GetParam().size);
  const auto path = (dir_ / "file.bin").string();
  std::ofstream(path, std::ios::binary) << bytes;

  std::string quick = std::to_string(bytes.size()) + ":" + bytes.substr(0, kPart);
  if (bytes.size() > 2 * kPart) quick += bytes.substr(bytes.size() - kPart);
  const IoLocalSyncFileAccess files;
  EXPECT_EQ(runUntilComplete(files.quickHashHex(path)), sha256sum(quick));
  EXPECT_EQ(runUntilComplete(files.sha256Hex(path)), sha256sum(bytes));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ContentHashes,
                         ::testing::Values(SizeCase{"Empty", 0}, SizeCase{"Small", 1000},
                                           SizeCase{"ExactlyTheHead", 256 * 1024},
                                           SizeCase{"ExactlyHeadAndTail", 512 * 1024},
                                           SizeCase{"JustOverHeadAndTail", 512 * 1024 + 1},
                                           SizeCase{"Large", 3 * 1024 * 1024 + 17}));

TEST(ContentHashFailures, AreNoneAndNeverBlock) {
  char dir[] = "/tmp/lumarex-file-hashes-XXXXXX";
  const fs::path folder = mkdtemp(dir);
  const auto fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink("loop", folder / "loop");
  const IoLocalSyncFileAccess files;
  for (const auto& path : {fifo, folder / "loop", folder / "missing", folder, fs::path()}) {
    EXPECT_EQ(runUntilComplete(files.quickHashHex(path.string())), std::nullopt) << path;
    EXPECT_EQ(runUntilComplete(files.sha256Hex(path.string())), std::nullopt) << path;
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace lumarex
