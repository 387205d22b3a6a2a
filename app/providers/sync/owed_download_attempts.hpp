#pragma once

#include <string>

#include "models/sync/sync_records.hpp"

namespace lumarex {

class SyncEngineState;

// The owed download after one more failed try at `now`. Only a fault of the
// row itself counts beyond the fourth attempt and parks the row at the
// fifth; any other failure, also of a parked row, leaves at most 4 attempts
// and a wait of at most 40 minutes.
OwedDownload owedDownloadFailedAt(const OwedDownload& owed, SyncTime now, bool rowFault);

// Direct downloads are tried this often before the row becomes owed.
inline constexpr int kDirectDownloadTries = 3;

// Counts one failed try of the direct download `id`: below three tries the
// entry stays with the count; at three it leaves the direct downloads and
// the row becomes an owed download (of kind conflict after an upload
// conflict, missing for a refetch).
void noteDirectDownloadFailure(SyncEngineState& state, const std::string& id);

}  // namespace lumarex
