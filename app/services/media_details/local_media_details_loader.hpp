#pragma once

#include <chrono>
#include <vector>

#include "core/task.hpp"
#include "media/metadata/local_media_details.hpp"
#include "models/album_media_item.hpp"

namespace lumarex {

// How long the image parse may run in its worker before it is killed.
inline constexpr std::chrono::milliseconds kImageDetailsDeadline{15'000};

// The details of one library item. Images are parsed in the killable worker
// within `imageDeadline`; videos are probed with a hidden player that waits
// at most 500 ms for metadata. Whatever fails, the answer is the facts known
// from the record and the file's size and time. Never fails.
Task<LocalMediaDetails> loadLocalMediaDetails(AlbumMediaItem item, bool includeMetadataSections = true,
                                              std::chrono::milliseconds imageDeadline = kImageDetailsDeadline);
Task<LocalMediaDetails> loadLocalMediaSummaryDetails(AlbumMediaItem item);
// The sections that are not empty, in kind order.
Task<std::vector<LocalMediaMetadataSection>> loadLocalMediaMetadataSections(AlbumMediaItem item);

// How long a video probe waits for the player's metadata.
inline constexpr std::chrono::milliseconds kVideoMetadataWait{500};

// The same for a source described without a library record.
Task<LocalMediaDetails> loadPlatformLocalMediaDetails(LocalMediaSource source, bool includeMetadataSections,
                                                      std::chrono::milliseconds imageDeadline = kImageDetailsDeadline,
                                                      std::chrono::milliseconds videoMetadataWait = kVideoMetadataWait);

LocalMediaSource mediaSourceOf(AlbumMediaItem item);

}  // namespace lumarex
