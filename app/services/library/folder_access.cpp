/*
 * Keeps a map from folder path to bookmark in one preference and exchanges bookmarks with the
 * platform over a method channel. Remembering and forgetting a folder each read the whole map,
 * change one entry and write it back, while restoring sends the whole map and merges the answers.
 * Each public operation catches its own failure and only logs it, so callers cannot tell success
 * from failure.
 */
#include "services/library/folder_access.hpp"

#include <exception>

#include "core/log.hpp"
#include "core/own_json.hpp"
#include "engine/app_host.hpp"
#include "media/library/media_paths.hpp"
#include "services/library/platform_error.hpp"

namespace lumarex {
namespace {

// The answer of a call, or the call's failure as an exception.
engine::Value answerOf(engine::MethodResult result, const std::string& method) {
  // Turns error answers into exceptions so that the callers' single catch block handles them like
  // any other failure.
  if (result.isSuccess()) return std::move(result.value);
  if (result.kind == engine::MethodResult::Kind::error) {
    throw PlatformError(result.errorCode, result.errorMessage, result.errorDetails);
  }
  throw std::runtime_error(method + " is not implemented");
}

// Null both for a missing value and for one that is not text, so callers need one check.
const std::string* textOf(const engine::Value* value) {
  return value ? value->getIf<std::string>() : nullptr;
}

}  // namespace

FolderAccess::FolderAccess(OpenPreferences openPreferences, bool enabled)
    : openPreferences_(std::move(openPreferences)), enabled_(enabled), channel_(engine::appMessenger(), kChannelName) {}

FolderAccess::Bookmarks FolderAccess::readBookmarks(const PreferencesStore& store) {
  Bookmarks bookmarks;
  auto text = store.getString(kPreferenceKey);
  if (!text || text->empty()) return bookmarks;
  // Text that does not parse to an object counts as no bookmarks, and the next write replaces it.
  auto json = parseOwnJson(*text);
  if (!json || !json->is_object()) return bookmarks;
  for (const auto& [path, bookmark] : json->items()) {
    if (bookmark.is_string()) bookmarks[path] = bookmark.get<std::string>();
  }
  return bookmarks;
}

Task<void> FolderAccess::writeBookmarks(PreferencesStore& store, const Bookmarks& bookmarks) {
  // An empty map removes the preference instead of storing "{}".
  if (bookmarks.empty()) {
    co_await store.remove(kPreferenceKey);
    co_return;
  }
  nlohmann::json json = nlohmann::json::object();
  for (const auto& [path, bookmark] : bookmarks) json[path] = bookmark;
  co_await store.set(kPreferenceKey, json.dump());
}

Task<void> FolderAccess::remember(std::string path) {
  if (!enabled_) co_return;
  // Both `remember` and `forget` normalise the path, so that different spellings of a folder reach
  // the same key.
  const std::string normalised = normalizePath(path);
  std::exception_ptr error;
  try {
    // The platform is asked first: on an error, or an answer that is not text, the stored map
    // stays as it was.
    auto answer = answerOf(co_await channel_.call("bookmark", engine::Value(normalised)), "bookmark");
    const auto* bookmark = answer.getIf<std::string>();
    if (!bookmark) co_return;
    auto store = co_await openPreferences_();
    auto bookmarks = readBookmarks(*store);
    bookmarks[normalised] = *bookmark;
    co_await writeBookmarks(*store, bookmarks);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) log::debug("Could not keep access to " + path + ": " + log::describe(error));
}

Task<void> FolderAccess::forget(std::string path) {
  if (!enabled_) co_return;
  const std::string normalised = normalizePath(path);
  std::exception_ptr error;
  try {
    auto store = co_await openPreferences_();
    auto bookmarks = readBookmarks(*store);
    // Saved before the release call, so a failed release still leaves the folder forgotten.
    if (bookmarks.erase(normalised) > 0) co_await writeBookmarks(*store, bookmarks);
    answerOf(co_await channel_.call("release", engine::Value(normalised)), "release");
  } catch (...) {
    error = std::current_exception();
  }
  if (error) log::debug("Could not release access to " + path + ": " + log::describe(error));
}

Task<void> FolderAccess::restore() {
  if (!enabled_) co_return;
  std::exception_ptr error;
  try {
    auto store = co_await openPreferences_();
    auto bookmarks = readBookmarks(*store);
    if (bookmarks.empty()) co_return;
    engine::ValueMap map;
    for (const auto& [path, bookmark] : bookmarks) map.emplace_back(engine::Value(path), engine::Value(bookmark));
    auto answer = answerOf(co_await channel_.call("restore", engine::Value(std::move(map))), "restore");
    bool stored = false;
    if (const auto* entries = answer.getIf<engine::ValueList>()) {
      for (const auto& entry : *entries) {
        if (!entry.is<engine::ValueMap>()) continue;
        const auto* path = textOf(entry.find("path"));
        const auto* bookmark = textOf(entry.find("bookmark"));
        const auto* ok = entry.find("ok");
        if (!(ok && ok->is<bool>() && ok->as<bool>())) {
          log::debug("Could not reopen the folder at " + (path ? *path : std::string("null")) + ".");
        }
        // An entry with both texts replaces the stored bookmark, whatever its "ok" says; folders
        // the answer leaves out keep their old one.
        if (path && bookmark) {
          bookmarks[*path] = *bookmark;
          stored = true;
        }
      }
    }
    // One write for all replaced bookmarks, and none when nothing came back.
    if (stored) co_await writeBookmarks(*store, bookmarks);
  } catch (...) {
    error = std::current_exception();
  }
  if (error) log::debug("Could not reopen remembered folders: " + log::describe(error));
}

}  // namespace lumarex
