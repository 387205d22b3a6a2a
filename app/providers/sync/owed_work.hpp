#pragma once

#include "models/sync/sync_records.hpp"

namespace lumarex {

class SyncEngineState;

// Records or refreshes the owed download of a live row with an album whose
// ids are safe; a newer row replaces the held one (`withItem`), an older or
// equal one changes nothing. True when something changed (and is marked).
bool oweDownload(SyncEngineState& state, const SyncMediaManifestItem& row, OwedKind kind = OwedKind::missing);

// Owes the deletion of a tombstone row with a safe id: the first time with
// no attempt and due at once, later one failed attempt more (`failedAt`),
// keeping the row first received. Marks the id.
void oweDeletion(SyncEngineState& state, const SyncMediaManifestItem& row, SyncTime now);

}  // namespace lumarex
