#include "startup/desktop_area.hpp"

#include "core/on_worker.hpp"
#include "services/library/folder_access.hpp"
#include "startup/composition_root.hpp"

namespace lumarex {

std::unique_ptr<SettingsProvider> makeAppSettings(
    AppPreferences& preferences, FolderAccess* folderAccess,
    std::function<void(const LocalImageThumbnailCacheProfile&)> applyThumbnailProfile) {
  SettingsProviderServices services;
  if (applyThumbnailProfile) services.applyThumbnailProfile = std::move(applyThumbnailProfile);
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
  if (!area.initialExternalFile) area.initialExternalFile = co_await area.externalMedia->takePending();
  // Only a file that is there, by its canonical path, reaches the viewer.
  if (area.initialExternalFile) {
    area.initialExternalFile =
        co_await onWorker(Lane::io, [open = *area.initialExternalFile] { return open.onDisk(); });
  }
  // The thumbnail cache is built after the settings but before they load,
  // so the stored level reaches it.
  area.settings = makeAppSettings(root.preferences, &root.folderAccess, [&root](const auto& profile) {
    setLocalImageThumbnailCacheProfile(root.media, profile);
  });
  area.services.emplace(DesktopServices{
      .externalMedia = *area.externalMedia,
      .initialExternalFile = area.initialExternalFile ? &*area.initialExternalFile : nullptr,
      .settings = *area.settings,
      .windowChrome = root.windowChrome,
  });
}

}  // namespace lumarex
