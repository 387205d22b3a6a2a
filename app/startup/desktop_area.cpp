/*
 * Builds the desktop area in two visits and reads the runner's wallpaper description.
 * buildDesktopArea settles the launch file and makes the settings, timers and wallpaper service.
 * buildMediaExport runs later, since it needs the navigator key and the app lock, and publishes
 * the group of references. The wallpaper service asks the runner through
 * describeWallpaperTargetOverChannel, which reports a channel failure by throwing.
 */
#include "startup/desktop_area.hpp"

#include "core/on_worker.hpp"
#include "engine/app_host.hpp"
#include "engine/channels/wallpaper_channel.hpp"
#include "engine/method_channel.hpp"
#include "services/library/folder_access.hpp"
#include "startup/composition_root.hpp"
#include "startup/startup_ui.hpp"

namespace lumarex {

namespace {

nlohmann::json jsonOfScalar(const engine::Value& value) {
  if (const auto* text = value.getIf<std::string>()) return *text;
  if (const auto* number = value.getIf<std::int64_t>()) return *number;
  if (const auto* number = value.getIf<double>()) return *number;
  if (const auto* flag = value.getIf<bool>()) return *flag;
  return nullptr;
}

}  // namespace

Task<std::optional<nlohmann::json>> describeWallpaperTargetOverChannel() {
  namespace wallpaper = engine::wallpaper_channel;
  engine::MethodChannel channel(engine::appMessenger(), wallpaper::kName);
  const engine::MethodResult answer = co_await channel.call(wallpaper::kDescribe);
  if (answer.isNotImplemented()) throw WallpaperChannelUnavailable("the wallpaper channel is not served");
  if (answer.isError()) throw WallpaperChannelUnavailable("the wallpaper channel answered " + answer.errorCode);
  // Tested before the map check: jsonOfScalar would turn a null into a JSON null, which is a
  // present value and not the absence of a description.
  if (answer.value.isNull()) co_return std::nullopt;
  const auto* entries = answer.value.getIf<engine::ValueMap>();
  // Not a map: the service refuses it as such.
  if (entries == nullptr) co_return jsonOfScalar(answer.value);
  nlohmann::json description = nlohmann::json::object();
  for (const auto& [key, value] : *entries) {
    // An entry whose key is not text is dropped, while one with a nested value keeps its key:
    // {"a": 1, 2: "b", "c": [3]} becomes {"a": 1, "c": null}.
    if (const auto* name = key.getIf<std::string>()) description[*name] = jsonOfScalar(value);
  }
  co_return description;
}

std::unique_ptr<SettingsProvider> makeAppSettings(
    AppPreferences& preferences, FolderAccess* folderAccess,
    std::function<void(const LocalImageThumbnailCacheProfile&)> applyThumbnailProfile) {
  SettingsProviderServices services;
  // An empty function is not passed on, so the member stays as SettingsProviderServices made it.
  if (applyThumbnailProfile) services.applyThumbnailProfile = std::move(applyThumbnailProfile);
  // The hooks hold the preferences by reference and the folder access by pointer, so both must
  // outlive the provider.
  services.openPreferences = [&preferences] { return preferences.open(); };
  if (folderAccess) {
    services.rememberFolder = [folderAccess](std::string path) { return folderAccess->remember(std::move(path)); };
    services.forgetFolder = [folderAccess](std::string path) { return folderAccess->forget(std::move(path)); };
  }
  return std::make_unique<SettingsProvider>(std::move(services));
}

Task<void> buildDesktopArea(CompositionRoot& root, std::vector<std::string> arguments) {
  DesktopArea& area = root.desktop;
  area.externalMedia = std::make_unique<ExternalMediaOpenService>();
  area.initialExternalFile = ExternalMediaOpenService::fromCommandLine(arguments);
  // A file on the command line wins; the service is then not asked for a pending one.
  if (!area.initialExternalFile) area.initialExternalFile = co_await area.externalMedia->takePending();
  // Only a file that is there, by its canonical path, reaches the viewer.
  if (area.initialExternalFile) {
    // The worker gets its own copy of the file, so it never reads the area from another thread.
    area.initialExternalFile =
        co_await onWorker(Lane::io, [open = *area.initialExternalFile] { return open.onDisk(); });
  }
  // The thumbnail cache is built after the settings but before they load,
  // so the stored level reaches it.
  area.settings = makeAppSettings(root.preferences, &root.folderAccess, [&root](const auto& profile) {
    setLocalImageThumbnailCacheProfile(root.media, profile);
  });
  area.timers = std::make_unique<GLibTimers>();
  area.wallpaper =
      std::make_unique<WallpaperService>(&describeWallpaperTargetOverChannel, WallpaperCopies(root.supportDirectory));
}

void buildMediaExport(CompositionRoot& root, StartupUi& ui) {
  DesktopArea& area = root.desktop;
  ExportPickers pickers = ui.exportPickers(*root.navigatorKey, root.account.appLock.get());
  area.exportFolders = std::make_unique<ExportFolderAccess>(pickers.pickFolder);
  // The folder picker is copied out above before the whole set is moved here; in the other order
  // it would be read from a moved-from object.
  area.exports = std::make_unique<MediaExportService>(*area.exportFolders, std::move(pickers));
  // Apart from the support directory, which is copied, the group refers to the area's own objects
  // and optionals, so none may be rebuilt after this.
  area.services.emplace(DesktopServices{
      .externalMedia = *area.externalMedia,
      .initialExternalFile = area.initialExternalFile,
      .settings = *area.settings,
      .windowChrome = root.windowChrome,
      .initialRouteName = area.initialRouteName,
      .timers = *area.timers,
      .wallpaper = *area.wallpaper,
      .exports = *area.exports,
      .supportDirectory = root.supportDirectory,
  });
}

}  // namespace lumarex
