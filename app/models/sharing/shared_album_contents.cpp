/*
 * Reads what a public album shows: the title from a nested album object and the items from a list.
 * Each list element goes to the item reader, so a wrong kind in one item throws out of both
 * readers and no partial album comes back. Absent keys are no error, not even an item's id.
 */
#include "models/sharing/shared_album_contents.hpp"

#include "models/account/answer_fields.hpp"
#include "models/record_type_error.hpp"
#include "models/sharing/share_records.hpp"

namespace lumarex {

namespace {
using Json = nlohmann::ordered_json;
}  // namespace

SharedAlbumItem SharedAlbumItem::fromJson(const Json& map) {
  constexpr const char* kRecord = "SharedAlbumItem";
  share_fields::requiredObject(map, kRecord);
  SharedAlbumItem item;
  if (auto id = answer_fields::text(map, kRecord, "id")) item.id = std::move(*id);
  if (auto name = answer_fields::text(map, kRecord, "fileName")) item.fileName = std::move(*name);
  item.previewUrl = answer_fields::text(map, kRecord, "previewUrl");
  item.thumbnailUrl = answer_fields::text(map, kRecord, "thumbnailUrl");
  // An absent kind compares unequal to the text, so it counts as not video.
  item.isVideo = answer_fields::text(map, kRecord, "mediaKind") == "video";
  return item;
}

SharedAlbumContents SharedAlbumContents::fromJson(const Json& map) {
  constexpr const char* kRecord = "SharedAlbumContents";
  share_fields::requiredObject(map, kRecord);
  SharedAlbumContents contents;
  if (const auto album = map.find("album"); album != map.end() && !album->is_null()) {
    if (!album->is_object()) throw RecordTypeError(std::string(kRecord) + " value \"album\" is not an object");
    // The title is looked up inside album, yet an error names the outer record.
    if (auto title = answer_fields::text(*album, kRecord, "title")) contents.title = std::move(*title);
  }
  contents.media = share_fields::objectList(map, kRecord, "media", SharedAlbumItem::fromJson);
  (void)answer_fields::flag(map, kRecord, "allowDownloads");
  return contents;
}

}  // namespace lumarex
