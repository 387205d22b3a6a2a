#pragma once

#include <string_view>

// The ids of the job kinds that the helper `lumarex-worker` knows; the app
// and the helper both take them from here.
namespace lumarex::killable_jobs {

// {"paths": [text...]}: the capture time of each image from its EXIF date
// tags, in path order, as whole microseconds since the epoch or null.
inline constexpr std::string_view imageTakenAt = "library.image_taken_at";

// {"paths": [text...]}: the GPS position of each file from its EXIF head, in
// path order: "latitude,longitude", null for none, or "!" for a file that
// could not be read (metadata/position_text.hpp).
inline constexpr std::string_view gpsChunk = "media.gps_chunk";

// Answers its input unchanged.
inline constexpr std::string_view testEcho = "test.echo";
// {"value": any, "sleepMs": n}: sleeps, then answers the value.
inline constexpr std::string_view testSleep = "test.sleep";
// Ends the helper with a segmentation fault.
inline constexpr std::string_view testCrash = "test.crash";
// Throws an exception.
inline constexpr std::string_view testThrow = "test.throw";

// The details of one image file (metadata/image_details_parse.hpp): the
// request's JSON in, the details' JSON out.
inline constexpr std::string_view imageDetails = "media.imageDetails";

// {"paths": [text...]}: the difference hash of each thumbnail JPEG, in path
// order, as [hex or null, transient] (services/intelligence/thumbnail_hash_file.hpp).
inline constexpr std::string_view dhashBatch = "media.dhash_batch";

}  // namespace lumarex::killable_jobs
