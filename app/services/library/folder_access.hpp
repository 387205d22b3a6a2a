#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/task.hpp"
#include "engine/method_channel.hpp"
#include "storage/preferences/preferences_store.hpp"

namespace lumarex {

// Keeps access to folders outside the app's own reach across restarts, as
// bookmarks that the platform hands out over the channel
// "lumarex/folder_access" and that are kept in the preference
// "folder_access.bookmarks" (normalised folder path to bookmark text). This
// platform needs no bookmarks: the service is built disabled and then
// touches neither the channel nor the preference. Nothing here fails.
class FolderAccess {
 public:
  static constexpr const char* kChannelName = "lumarex/folder_access";
  static constexpr const char* kPreferenceKey = "folder_access.bookmarks";

  using OpenPreferences = std::function<Task<std::shared_ptr<PreferencesStore>>()>;

  // `enabled` is false on this platform.
  explicit FolderAccess(OpenPreferences openPreferences, bool enabled = false);

  bool enabled() const { return enabled_; }

  Task<void> remember(std::string path);
  Task<void> forget(std::string path);
  Task<void> restore();

 private:
  using Bookmarks = std::map<std::string, std::string>;
  static Bookmarks readBookmarks(const PreferencesStore& store);
  static Task<void> writeBookmarks(PreferencesStore& store, const Bookmarks& bookmarks);

  OpenPreferences openPreferences_;
  bool enabled_;
  engine::MethodChannel channel_;
};

}  // namespace lumarex
