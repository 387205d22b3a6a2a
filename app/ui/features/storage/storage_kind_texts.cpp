/*
 * Maps a storage kind to its localized name and its list of limitations, which is the same for
 * WebDAV and SFTP.
 */
#include "ui/features/storage/storage_kind_texts.hpp"

namespace lumarex::ui {

std::string storageKindLabel(const AppLocalizations& texts, StorageKind kind) {
  switch (kind) {
    case StorageKind::s3:
      return texts.ownStorageKindS3Label();
    case StorageKind::webdav:
      return texts.ownStorageKindWebDavLabel();
    case StorageKind::sftp:
      return texts.ownStorageKindSftpLabel();
  }
  // Reached only by a value outside the named kinds; without it such a value would run off the end
  // of the function.
  return texts.ownStorageKindS3Label();
}

std::vector<std::string> storageKindLimitations(const AppLocalizations& texts, StorageKind kind) {
  if (kind == StorageKind::s3) return {};
  return {texts.ownStorageLimitationNoSharing(), texts.ownStorageLimitationSharingEnds(),
          texts.ownStorageLimitationNoWebViewer(), texts.ownStorageLimitationPasswordEverywhere(),
          texts.ownStorageLimitationLocalPreviews()};
}

}  // namespace lumarex::ui
