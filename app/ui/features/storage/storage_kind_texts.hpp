#pragma once

#include <string>
#include <vector>

#include "l10n/app_localizations.hpp"
#include "models/own_storage/storage_capabilities.hpp"

namespace lumarex::ui {

// The display name of a storage kind: "S3-compatible", "WebDAV", "SFTP".
std::string storageKindLabel(const AppLocalizations& texts, StorageKind kind);

// What a device-held kind cannot do, in the order the dialog and the
// settings list them; empty for s3.
std::vector<std::string> storageKindLimitations(const AppLocalizations& texts, StorageKind kind);

}  // namespace lumarex::ui
