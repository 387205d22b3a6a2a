/*
 * Checks IoLocalSyncFileAccess against real files in temporary folders: its two hashes, stat,
 * streamed reading, deletion and the staging of downloads. Expected hashes come from the
 * sha256sum, openssl and dd programs, which must be installed, so the tested hashing code does not
 * judge itself. The asynchronous calls are driven to their end with runUntilComplete, and the
 * stream by iterating the main context. The fixtures make a new folder per test and remove it
 * afterwards; the two plain tests do this themselves.
 */
#include "services/sync/local_sync_file_access.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "core/async.hpp"
#include "core/main_context.hpp"
#include "core/programs.hpp"
#include "core/testing/manual_time.hpp"
#include "services/sync/sync_staging_files.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// The first 64 hex digits sha256sum prints for `bytes`.
std::string sha256sum(const std::string& bytes) {
  // The digest is followed by a file name, "-" for standard input, hence the cut at 64.
  const auto result = programs::run({.argv = {"sha256sum"}, .deadline = std::chrono::seconds(30), .input = bytes});
  EXPECT_TRUE(result.succeeded()) << result.describe();
  return result.out.substr(0, 64);
}

// What `openssl dgst -sha256` prints for the bytes of `path`: an
// independent reading of the file.
std::string opensslSha256OfFile(const std::string& path) {
  // With -r the digest comes first on the line; the default form starts with the algorithm and the
  // path, and the cut would take those.
  const auto result =
      programs::run({.argv = {"openssl", "dgst", "-sha256", "-r", path}, .deadline = std::chrono::seconds(30)});
  EXPECT_TRUE(result.succeeded()) << result.describe();
  return result.out.substr(0, 64);
}

// Bytes that differ at every position, so a read from the wrong place shows.
std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // i * 131 alone repeats every 256 bytes; i / 251 shifts it, so reads from aligned offsets differ
  // too. Byte 0 is 0, byte 256 is 1 and byte 262144 is 1044 & 0xFF = 20.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

struct SizeCase {
  const char* name;
  std::size_t size;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in place of the struct's
// raw bytes.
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

  // The length goes in as decimal text: 100 bytes give "100:" and the bytes, and an empty file
  // hashes "0:" rather than nothing.
  std::string quick = std::to_string(bytes.size()) + ":" + bytes.substr(0, kPart);
  // The tail counts only above 524288 bytes. At exactly that size the input is the length and the
  // head; with one byte more the tail starts at 262145, leaving out byte 262144 alone.
  if (bytes.size() > 2 * kPart) quick += bytes.substr(bytes.size() - kPart);
  const IoLocalSyncFileAccess files;
  EXPECT_EQ(runUntilComplete(files.quickHashHex(path)), sha256sum(quick));
  EXPECT_EQ(runUntilComplete(files.sha256Hex(path)), sha256sum(bytes));
}

// The quick hash against openssl over a file assembled by dd from the
// original: the length prefix, the head and, over 512 KiB, the tail.
TEST_P(ContentHashes, QuickHashAgreesWithOpensslOverTheCutFile) {
  constexpr std::size_t kPart = 256 * 1024;
  const auto bytes = pattern(GetParam().size);
  const auto path = (dir_ / "file.bin").string();
  std::ofstream(path, std::ios::binary) << bytes;
  const auto cut = (dir_ / "cut.bin").string();
  std::ofstream(cut, std::ios::binary) << std::to_string(bytes.size()) << ":";
  // skip_bytes and count_bytes make skip and count mean bytes instead of 64K blocks. append with
  // notrunc adds behind the length prefix, which dd would otherwise truncate away.
  auto append = [&](std::size_t skipBytes, std::size_t bytesToCopy) {
    const auto result =
        programs::run({.argv = {"dd", "if=" + path, "of=" + cut, "bs=64K", "iflag=skip_bytes,count_bytes",
                                "oflag=append", "conv=notrunc", "skip=" + std::to_string(skipBytes),
                                "count=" + std::to_string(bytesToCopy), "status=none"},
                       .deadline = std::chrono::seconds(60)});
    ASSERT_TRUE(result.succeeded()) << result.describe();
  };
  const std::size_t head = std::min(bytes.size(), kPart);
  if (head > 0) append(0, head);
  if (bytes.size() > 2 * kPart) append(bytes.size() - kPart, kPart);
  const IoLocalSyncFileAccess files;
  EXPECT_EQ(runUntilComplete(files.quickHashHex(path)), opensslSha256OfFile(cut));
  EXPECT_EQ(runUntilComplete(files.sha256Hex(path)), opensslSha256OfFile(path));
}

// The sizes sit on and beside the limits of 256 and 512 KiB. Large has 3145745 bytes, so its tail
// starts at 2883601, with a wide unhashed gap after the head.
INSTANTIATE_TEST_SUITE_P(Sizes, ContentHashes,
                         ::testing::Values(SizeCase{"Empty", 0}, SizeCase{"Hundred", 100}, SizeCase{"Small", 1000},
                                           SizeCase{"ExactlyTheHead", 256 * 1024},
                                           SizeCase{"ExactlyHeadAndTail", 512 * 1024},
                                           SizeCase{"JustOverHeadAndTail", 512 * 1024 + 1},
                                           SizeCase{"Large", 3 * 1024 * 1024 + 17}));

// Opening a FIFO for reading normally waits for a writer, and none comes here, so a plain open
// would hang the test instead of failing it.
TEST(ContentHashFailures, AreNoneAndNeverBlock) {
  char dir[] = "/tmp/lumarex-file-hashes-XXXXXX";
  const fs::path folder = mkdtemp(dir);
  const auto fifo = folder / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A link to itself, which cannot be resolved.
  fs::create_symlink("loop", folder / "loop");
  const IoLocalSyncFileAccess files;
  for (const auto& path : {fifo, folder / "loop", folder / "missing", folder, fs::path()}) {
    EXPECT_EQ(runUntilComplete(files.quickHashHex(path.string())), std::nullopt) << path;
    EXPECT_EQ(runUntilComplete(files.sha256Hex(path.string())), std::nullopt) << path;
  }
  fs::remove_all(folder);
}

class FileAccessOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/lumarex-file-access-XXXXXX";
    dir_ = mkdtemp(dir);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string write(const std::string& name, const std::string& bytes) {
    const auto path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path dir_;
  const IoLocalSyncFileAccess files_;
};

TEST_F(FileAccessOnDisk, StatGivesSizeAndTimeToTheMicrosecondAlsoBefore1970) {
  const auto path = write("a.jpg", std::string(1234, 'x'));
  struct TimeCase {
    timespec set;
    std::int64_t micros;
  };
  // Nanoseconds below a microsecond are dropped: 123456789 becomes 123456. A timespec before 1970
  // counts its nanoseconds forward, so -2 s and 999500000 ns is -1.0005 s, or -1000500.
  for (const auto& c : {TimeCase{{1700000000, 123456789}, 1700000000123456}, TimeCase{{-2, 999500000}, -1000500},
                        TimeCase{{0, 0}, 0}}) {
    const timespec times[2] = {c.set, c.set};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const auto stat = runUntilComplete(files_.stat(path));
    ASSERT_TRUE(stat.has_value());
    EXPECT_EQ(stat->size, 1234);
    EXPECT_EQ(stat->modified.time_since_epoch().count(), c.micros) << c.set.tv_sec;
  }
  // A folder gives its own entry; only a missing entry gives none.
  EXPECT_TRUE(runUntilComplete(files_.stat(dir_.string())).has_value());
  EXPECT_EQ(runUntilComplete(files_.stat((dir_ / "missing.jpg").string())), std::nullopt);
  EXPECT_EQ(runUntilComplete(files_.stat("")), std::nullopt);
}

TEST_F(FileAccessOnDisk, ReadStreamDeliversTheWholeFileInOrderOrItsError) {
  // 786509 bytes: three pieces of 256 KiB and one of 77 bytes, which gives the four chunks
  // expected below.
  const auto bytes = pattern(3 * 256 * 1024 + 77);
  const auto path = write("video.mp4", bytes);
  struct Listened {
    std::string bytes;
    int chunks = 0;
    bool done = false;
    bool failed = false;
  };
  auto listen = [&](const std::string& at) {
    // An error sets done as well, since the loop below ends on done alone. The subscription stays
    // in scope until then, and the callbacks share ownership of heard.
    auto heard = std::make_shared<Listened>();
    auto subscription = files_.openRead(at).listen(
        [heard](std::string chunk) {
          heard->bytes += chunk;
          ++heard->chunks;
        },
        [heard](std::exception_ptr) { heard->done = heard->failed = true; }, [heard] { heard->done = true; });
    while (!heard->done) iterateCurrentContext(true);
    return *heard;
  };
  const auto whole = listen(path);
  EXPECT_FALSE(whole.failed);
  EXPECT_EQ(whole.bytes, bytes);
  EXPECT_EQ(whole.chunks, 4);
  const auto empty = listen(write("empty.jpg", ""));
  EXPECT_FALSE(empty.failed);
  EXPECT_EQ(empty.chunks, 0);
  ASSERT_EQ(::mkfifo((dir_ / "pipe.jpg").c_str(), 0600), 0);
  for (const auto& bad : {(dir_ / "missing.jpg").string(), dir_.string(), (dir_ / "pipe.jpg").string()}) {
    const auto heard = listen(bad);
    EXPECT_TRUE(heard.failed) << bad;
    EXPECT_TRUE(heard.bytes.empty()) << bad;
  }
}

TEST_F(FileAccessOnDisk, DeleteToleratesAMissingFileAndReportsARealFailure) {
  const auto path = write("a.jpg", "x");
  runUntilComplete(files_.deleteFileIfExists(path));
  EXPECT_FALSE(fs::exists(path));
  runUntilComplete(files_.deleteFileIfExists(path));  // already gone: no error
  // The folder is empty, so a call that also removes empty folders, as fs::remove does, would
  // delete it without an error.
  fs::create_directory(dir_ / "folder.jpg");
  EXPECT_THROW(runUntilComplete(files_.deleteFileIfExists((dir_ / "folder.jpg").string())), std::system_error);
  EXPECT_TRUE(fs::exists(dir_ / "folder.jpg"));
}

TEST_F(FileAccessOnDisk, WholeHashGivesNoneOnceStopped) {
  const auto path = write("a.jpg", pattern(4 * 1024 * 1024));
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(runUntilComplete(files_.sha256Hex(path, stop.get_token())), std::nullopt);
  EXPECT_EQ(sha256HexNow(path, stop.get_token()), std::nullopt);
  // A token whose source is gone can no longer be stopped, so this hash runs to its end.
  EXPECT_TRUE(runUntilComplete(files_.sha256Hex(path, std::stop_source().get_token())).has_value());
}

// Downloads are staged in the folder the access was given, and what an
// earlier session left there is swept; without a folder nothing is staged.
TEST(LocalSyncFileAccessStaging, StagesInItsFolderAndSweepsWhatWasLeft) {
  const fs::path root = fs::temp_directory_path() / ("lumarex-access-staging-" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "cache" / "sync_downloads");
  ManualTime time{Clock::WallTime(std::chrono::seconds(1'700'000'000))};
  const fs::path left = root / "cache" / "sync_downloads" / "left.jpg";
  std::ofstream(left) << "x";
  // The staging is given the manual clock, set to November 2023, while file times come from the
  // real one. Ten years back puts the file before the manual time too.
  fs::last_write_time(left, fs::file_time_type::clock::now() - std::chrono::hours(24 * 365 * 10));

  const IoLocalSyncFileAccess files(std::make_shared<SyncStagingFiles>(root / "cache", root / "tmp", time));
  const fs::path staged = runUntilComplete(files.createTempFilePath("IMG_1.JPG"));
  EXPECT_EQ(staged.parent_path(), root / "cache" / "sync_downloads");
  EXPECT_EQ(staged.extension(), ".JPG");
  runUntilComplete(files.cleanupStaleTempFiles());
  EXPECT_FALSE(fs::exists(left));

  // Without a staging folder asking for a path throws, but the sweep has nothing to do and ends
  // quietly.
  const IoLocalSyncFileAccess readsOnly;
  EXPECT_THROW(runUntilComplete(readsOnly.createTempFilePath("IMG_1.JPG")), std::runtime_error);
  runUntilComplete(readsOnly.cleanupStaleTempFiles());
  fs::remove_all(root);
}

}  // namespace
}  // namespace lumarex
