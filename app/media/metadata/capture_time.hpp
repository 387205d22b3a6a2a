#pragma once

#include <filesystem>
#include <optional>

#include "media/metadata/byte_source.hpp"
#include "media/metadata/exif_tags.hpp"
#include "media/metadata/media_box.hpp"
#include "media/metadata/media_dates.hpp"

// The capture time a media file carries inside: the EXIF date tags of an
// image, the recording time text or the movie header of an MP4 or QuickTime
// video. Blocking file reads: callers run these on a worker lane. None for
// every file that gives no accepted time; nothing throws.
namespace lumarex::metadata {

// DateTimeOriginal, then DateTimeDigitized, then the image's DateTime: the
// first that parses as an EXIF date-time.
std::optional<Moment> readImageTakenAt(const std::filesystem::path& path, Moment now = currentMoment());

// The same over tags already read.
std::optional<Moment> imageTakenAtFromTags(const ExifTags& tags, Moment now = currentMoment());

// Only ".mp4", ".m4v", ".mov" and ".3gp" files are read: the recording time
// text of "meta" or "udta" inside "moov", else the movie header's creation
// time.
std::optional<Moment> readVideoTakenAt(const std::filesystem::path& path, Moment now = currentMoment());

// The first "date T time zone" text in the "meta", then the "udta" box among
// the children of `moov`, taken as the wall-clock time where it was recorded
// (its zone is ignored). Read errors of the file are thrown.
std::optional<Moment> readQuickTimeCaptureWallClock(const ByteSource& source, const MediaBox& moov,
                                                    Moment now = currentMoment());

// The creation time of an "mvhd" box (seconds since 1904 in UTC). Read
// errors of the file are thrown.
std::optional<Moment> readMovieHeaderDate(const ByteSource& source, const MediaBox& mvhd, Moment now = currentMoment());

}  // namespace lumarex::metadata
