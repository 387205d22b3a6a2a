#include "screen_logic/settings/albums_folder_choice.hpp"

#include <system_error>

#include "core/on_worker.hpp"
#include "core/utf16.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

// The path with its links resolved as far as it exists, made absolute.
fs::path realPath(const fs::path& path) {
  std::error_code error;
  fs::path real = fs::weakly_canonical(fs::absolute(path, error), error);
  if (error) real = fs::absolute(path, error).lexically_normal();
  // "/a/b/" and "/a/b" are one folder.
  if (!real.has_filename() && real != real.root_path()) real = real.parent_path();
  return real;
}

// Whether `inner` lies in `outer` or is it; `way` gets the steps down.
bool within(const fs::path& inner, const fs::path& outer, fs::path& way) {
  way = inner.lexically_relative(outer);
  if (way.empty()) return false;
  const fs::path first = *way.begin();
  return first != "..";
}

bool passesHiddenFolder(const fs::path& way) {
  for (const fs::path& step : way) {
    const std::string name = step.string();
    if (name != "." && name.starts_with('.')) return true;
  }
  return false;
}

std::string trimmed(const std::string& text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && blank(text[begin])) ++begin;
  while (end > begin && blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

Task<void> pickInto(const AlbumsFolderPorts& ports, std::optional<std::string>& picked) {
  picked = co_await ports.pickFolder();
}

}  // namespace

bool albumsFolderReachesOwnFiles(const fs::path& folder, const fs::path& supportDirectory) {
  const fs::path chosen = realPath(folder);
  if (chosen == chosen.root_path()) return true;
  if (supportDirectory.empty()) return false;
  const fs::path support = realPath(supportDirectory);
  fs::path way;
  // The support directory itself or a folder inside it.
  if (within(chosen, support, way)) return true;
  // A folder that holds it, unless the walk would never go down to it.
  if (within(support, chosen, way)) return !passesHiddenFolder(way);
  return false;
}

AlbumsFolderDecision decideAlbumsFolder(const std::optional<std::string>& picked, const fs::path& supportDirectory) {
  if (!picked) return {};
  std::string path = trimmed(*picked);
  if (path.empty()) return {};
  if (!utf16::isValidUtf8(path) || albumsFolderReachesOwnFiles(path, supportDirectory))
    return {.verdict = AlbumsFolderVerdict::refused};
  return {.verdict = AlbumsFolderVerdict::accepted, .path = std::move(path)};
}

Task<AlbumsFolderVerdict> chooseAlbumsFolder(AlbumsFolderPorts ports) {
  std::optional<std::string> picked;
  // Not a coroutine itself: the caller of `whileAway` may drop the function
  // before the task it made ends.
  auto pick = [&ports, &picked] { return pickInto(ports, picked); };
  if (ports.whileAway) {
    co_await ports.whileAway(pick);
  } else {
    co_await pick();
  }
  AlbumsFolderDecision decision = co_await onWorker(
      Lane::io, [picked, support = ports.supportDirectory] { return decideAlbumsFolder(picked, support); });
  if (decision.verdict != AlbumsFolderVerdict::accepted) co_return decision.verdict;
  co_await ports.store(std::move(decision.path));
  co_await ports.reloadAlbums();
  co_return AlbumsFolderVerdict::accepted;
}

Task<void> useSystemAlbumsFolder(AlbumsFolderPorts ports) {
  co_await ports.reset();
  co_await ports.reloadAlbums();
}

}  // namespace lumarex
