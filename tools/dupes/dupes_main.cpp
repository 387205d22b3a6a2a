// lumarex-dupes: the duplicates engine from the command line.
//   lumarex-dupes dhash FILE...
//     a line per thumbnail JPEG: its 16 hex digits, "-" when it does not
//     decode (for good), "?" when it cannot be read (may pass).
//   lumarex-dupes exact DIR
//     byte-identical files below DIR.
//   lumarex-dupes similar DIR [--support DIR2] [--level N]
//     identical files, then look-alike pictures; the hash store and the
//     thumbnails live in DIR2 (a new temporary folder when not given, named
//     on stderr and removed at the end).
// Groups are JSON lines {"kind", "keeper", "items", "reclaimableBytes"},
// paths as given; what the exact stage skipped goes to stderr.
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "media/library/file_extensions.hpp"
#include "media/library/media_paths.hpp"
#include "media/thumbnails/local_image_thumbnail_cache.hpp"
#include "models/media_kinds.hpp"
#include "repositories/media_hash_repository.hpp"
#include "services/intelligence/similar_media_coordinator.hpp"
#include "services/intelligence/thumbnail_hash_file.hpp"
#include "services/sync/local_sync_file_access.hpp"
#include "services/worker/killable_worker.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"

namespace {

using namespace lumarex;
namespace fs = std::filesystem;

int usage() {
  std::cerr << "usage: lumarex-dupes dhash FILE...\n"
               "       lumarex-dupes exact DIR\n"
               "       lumarex-dupes similar DIR [--support DIR2] [--level N]\n";
  return 2;
}

// A path without an extension matches no list.
bool hasExtension(const std::string& path, const auto& extensions) {
  const auto extension = pathExtension(path);
  return extension && std::find(extensions.begin(), extensions.end(), *extension) != extensions.end();
}

// Album pictures and videos below `root` as the library lists them: the
// first folder below the root is the album; links to files are listed too.
std::vector<AlbumMediaItem> itemsBelow(const fs::path& root) {
  std::vector<AlbumMediaItem> items;
  std::error_code error;
  // The error_code overloads keep the walk from throwing. An error ends the loop with the items
  // found so far, so a root that can't be opened gives an empty list. Links to folders are not
  // followed, as that option is not set.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    std::error_code fileError;
    // This check follows links, which is why links to files are listed. A dangling link or a
    // failed check counts as not regular and is passed over.
    if (!it->is_regular_file(fileError)) continue;
    const std::string path = it->path().string();
    const bool picture = hasExtension(path, kAlbumImageExtensions);
    const bool video = hasExtension(path, kAlbumVideoExtensions);
    if ((!picture && !video) || isHiddenMediaPath(path, root.string())) continue;
    const auto relative = it->path().lexically_relative(root);
    AlbumMediaItem item;
    // For "Trip/day1/a.jpg" the relative path has three parts, so the album is "Trip" and
    // relativePath becomes "day1/a.jpg". For "a.jpg" directly below the root there is one part, so
    // the album is "." and the path stays whole.
    item.albumId = std::distance(relative.begin(), relative.end()) > 1 ? relative.begin()->string() : ".";
    item.relativePath = item.albumId == "." ? relative.string() : relative.lexically_relative(item.albumId).string();
    item.id = albumMediaItemId(item.albumId, item.relativePath);
    item.path = path;
    item.fileName = it->path().filename().string();
    // An extension found in both lists counts as video.
    item.type = video ? AlbumMediaType::video : AlbumMediaType::image;
    const auto size = it->file_size(fileError);
    // A size that can't be read becomes 0; the item stays in the list.
    item.sizeBytes = fileError ? 0 : static_cast<std::int64_t>(size);
    items.push_back(std::move(item));
  }
  // The directory iterator promises no order, so sorting by path makes repeated runs over the same
  // files start from the same list.
  std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
  return items;
}

// The first item of a group is its keeper, so each group passed in must hold at least one item.
// The ordered JSON type keeps the keys in the order written here.
void printGroups(const std::vector<SimilarMediaGroup>& groups) {
  for (const auto& group : groups) {
    nlohmann::ordered_json paths = nlohmann::json::array();
    for (const auto& item : group.items) paths.push_back(item.path);
    nlohmann::ordered_json line{{"kind", group.kind == SimilarityKind::identical ? "identical" : "nearIdentical"},
                                {"keeper", group.items.front().path},
                                {"items", std::move(paths)},
                                {"reclaimableBytes", group.reclaimableBytes}};
    std::cout << line.dump() << "\n";
  }
}

// Both lambdas hold `files` by reference, so it must outlive the returned search and any work
// started from it. The callers declare it first and wait for the result before it goes away.
SimilarMediaSearch contentHashes(const IoLocalSyncFileAccess& files) {
  SimilarMediaSearch search;
  search.quickHash = [&files](std::string path) { return files.quickHashHex(std::move(path)); };
  search.fullHash = [&files](std::string path) { return files.sha256Hex(std::move(path)); };
  return search;
}

// Prints one line per argument in the given order, so output lines can be matched to files by
// position. A file that gives no hash doesn't change the exit code.
int dhash(const std::vector<std::string>& files) {
  for (const auto& file : files) {
    const auto hash = hashThumbnailFile(file);
    std::cout << (hash.hex ? *hash.hex : hash.transient ? "?" : "-") << "\n";
  }
  return 0;
}

int exact(const fs::path& root) {
  const IoLocalSyncFileAccess files;
  const auto search = contentHashes(files);
  DuplicateSkips skips;
  // The item list and the callbacks go into an asynchronous search, which runs to its end here.
  // `skips` is filled through the pointer, so it is read only after this call returns.
  const auto duplicates = runUntilComplete(findDuplicates(
      itemsBelow(root), search.quickHash, search.fullHash, [] { return false; }, [](int, int) {}, &skips));
  std::vector<SimilarMediaGroup> groups;
  for (const auto& group : duplicates) {
    groups.push_back({SimilarityKind::identical, group.items, group.reclaimableBytes()});
  }
  printGroups(groups);
  // The skip counts go to stderr so that stdout carries nothing but group lines.
  std::cerr << nlohmann::json{{"emptyFiles", skips.emptyFiles},
                              {"unreadableFiles", skips.unreadableFiles},
                              {"symbolicLinks", skips.symbolicLinks}}
                   .dump()
            << "\n";
  return 0;
}

int similar(const fs::path& root, std::optional<fs::path> support, int level) {
  // Remembered now because `support` is filled in below and could then no longer tell a temporary
  // folder from a given one.
  const bool temporary = !support;
  if (temporary) {
    std::string pattern = (fs::temp_directory_path() / "lumarex-dupes-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so `pattern` holds the real folder name
    // afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    std::cerr << "support: " << pattern << "\n";
    support = pattern;
  }
  fs::create_directories(*support);
  int status = 0;
  {
    // Everything that uses the support folder lives in this block and is destroyed, in reverse
    // order, before the folder is removed below. Keep new users of the folder inside it.
    AppInstanceLock lock;
    AppBoxOpener opener(lock);
    // The opener gets its root before the repository is built on it, so that the hash store lands
    // in the support folder.
    opener.rootAt(*support);
    MediaHashRepository hashes(opener);
    IoLocalImageThumbnailCache thumbnails(IoLocalImageThumbnailCache::Options{
        .directory = localImageThumbnailCacheDirectory(*support),
    });
    thumbnails.updateProfile(thumbnailCacheProfileForLevel(level));
    KillableWorker worker;
    PerceptualHashSource source(thumbnails, worker);
    const IoLocalSyncFileAccess files;
    auto search = contentHashes(files);
    // The search holds a bare pointer to the repository and, below, a reference to the hash
    // source. Both must stay alive until runUntilComplete returns.
    search.hashes = &hashes;
    search.perceptualHashBatch = [&source](std::vector<std::string> paths) {
      return source.hashBatchFromThumbnails(std::move(paths));
    };
    // The level is read back from the cache after updateProfile, so the search uses the level the
    // cache really works with, not the raw number from the command line.
    search.thumbnailLevel = thumbnails.profile().level;
    // Without the helper program no search starts. The status is set instead of returning here, so
    // the temporary folder is still removed.
    if (!worker.helper()) {
      std::cerr << "lumarex-dupes: lumarex-worker not found beside this program\n";
      status = 1;
    } else {
      printGroups(runUntilComplete(findSimilarMedia(itemsBelow(root), std::move(search))));
    }
  }
  // A folder named with --support is left in place with its hashes and thumbnails.
  if (temporary) fs::remove_all(*support);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string command = argv[1];
  try {
    // dhash comes first because all its remaining arguments are files; the other commands take
    // argv[2] as a folder.
    if (command == "dhash") return dhash(std::vector<std::string>(argv + 2, argv + argc));
    const fs::path root = fs::absolute(argv[2]).lexically_normal();
    // With extra arguments "exact" misses this test and ends in the usage text one line below.
    if (command == "exact" && argc == 3) return exact(root);
    if (command != "similar") return usage();
    std::optional<fs::path> support;
    int level = 2;
    // Options are read as pairs of flag and value, so a flag without a value ends in the usage
    // text. When a flag is repeated, the last value wins.
    for (int i = 3; i < argc; i += 2) {
      const std::string flag = argv[i];
      if (i + 1 >= argc) return usage();
      if (flag == "--support") {
        support = fs::absolute(argv[i + 1]);
      } else if (flag == "--level") {
        // Text that doesn't start with a number makes stoi throw, which the handler below reports
        // with exit code 2.
        level = std::stoi(argv[i + 1]);
      } else {
        return usage();
      }
    }
    return similar(root, support, level);
  } catch (const std::exception& e) {
    std::cerr << "lumarex-dupes: " << e.what() << "\n";
    return 2;
  }
}
