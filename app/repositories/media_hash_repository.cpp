/*
 * Saves perceptual hashes with picture sizes as short texts and reads them back for a list of
 * items. Both directions derive the box key from the same item key through item_box_keys, which
 * also wraps and unwraps the value, so the two have to stay in step. The thumbnail level lives in
 * the same box as the hashes; clear() therefore drops it too, and the next useThumbnailLevel call
 * finds an empty box and records the level afresh.
 */
#include "repositories/media_hash_repository.hpp"

#include <charconv>
#include <limits>
#include <set>
#include <utility>

#include "repositories/item_box_keys.hpp"

namespace lumarex {
namespace {

// A non-empty run of 0-9 into `side` (a value below 1, or too large to be
// real, is an unknown size); false for anything else.
bool readSide(std::string_view text, std::optional<int>& side) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  side.reset();
  // Only digits get this far, so the one possible error is overflow. That and 0 leave the side
  // empty yet still count as readable: "0x600" gives no width and a height of 600.
  if (error == std::errc() && value >= 1 && value <= std::numeric_limits<int>::max()) side = static_cast<int>(value);
  return true;
}

}  // namespace

MediaHashRepository::MediaHashRepository(AppBoxOpener& opener) : box_(opener, kBoxName) {}

std::string toString(const MediaHashRecord& record) {
  return "MediaHashRecord(" + (record.hash ? toString(*record.hash) : std::string("null")) + ", " +
         (record.width ? std::to_string(*record.width) : std::string("null")) + "x" +
         (record.height ? std::to_string(*record.height) : std::string("null")) + ")";
}

std::string MediaHashRepository::keyFor(const AlbumMediaItem& item) {
  // With the size in the key, a file that grew or shrank no longer finds its former record.
  return item.path + "|" + std::to_string(item.sizeBytes);
}

std::string MediaHashRepository::encode(const MediaHashRecord& record) {
  // A record without a hash loses its width and height here, and decode() gives back an entirely
  // empty one.
  if (!record.hash) return "";
  // Missing, zero and negative sides become 0, which readSide turns back into unknown: a width of
  // 1920 with no height is written as 1920x0.
  const auto known = [](const std::optional<int>& v) { return v && *v > 0 ? *v : 0; };
  return record.hash->toHex() + "|" + std::to_string(known(record.width)) + "x" + std::to_string(known(record.height));
}

std::optional<MediaHashRecord> MediaHashRepository::decode(const std::string& text) {
  if (text.empty()) return MediaHashRecord{};
  const auto bar = text.find('|');
  if (bar == std::string::npos) return std::nullopt;
  const auto hash = PerceptualHash::parse(std::string_view(text).substr(0, bar));
  if (!hash) return std::nullopt;
  const std::string_view size = std::string_view(text).substr(bar + 1);
  const auto x = size.find('x');
  if (x == std::string_view::npos || size.find('x', x + 1) != std::string_view::npos) return std::nullopt;
  MediaHashRecord record{hash, {}, {}};
  if (!readSide(size.substr(0, x), record.width) || !readSide(size.substr(x + 1), record.height)) return std::nullopt;
  return record;
}

Task<std::map<std::string, MediaHashRecord>> MediaHashRepository::readAll(std::vector<AlbumMediaItem> items) {
  std::map<std::string, MediaHashRecord> records;
  auto box = co_await box_.open();
  std::set<std::string> seen;
  for (const auto& item : items) {
    auto key = keyFor(item);
    // A repeated item stops here, before a second key conversion, look-up and decode.
    if (!seen.insert(key).second) continue;
    const auto boxKey = item_box_keys::keyFor(key);
    const auto stored = item_box_keys::valueFor(key, boxKey, box->find(boxKey));
    const auto* text = stored ? stored->getIf<std::string>() : nullptr;
    if (!text) continue;
    if (auto record = decode(*text)) records.emplace(std::move(key), std::move(*record));
  }
  co_return records;
}

Task<void> MediaHashRepository::writeAll(std::map<std::string, MediaHashRecord> records) {
  if (records.empty()) co_return;
  std::vector<std::pair<BoxKey, BoxValue>> entries;
  entries.reserve(records.size());
  for (const auto& [key, record] : records) {
    entries.emplace_back(item_box_keys::keyFor(key), item_box_keys::storedValue(key, BoxValue(encode(record))));
  }
  auto box = co_await box_.open();
  co_await box->putAll(std::move(entries));
}

Task<void> MediaHashRepository::clear() {
  auto box = co_await box_.open();
  co_await box->clear();
}

Task<bool> MediaHashRepository::useThumbnailLevel(int level) {
  auto box = co_await box_.open();
  const BoxKey key{std::string(kThumbnailLevelKey)};
  const BoxValue* stored = box->find(key);
  // A level stored as anything but a 64-bit integer counts as none recorded.
  const auto* storedLevel = stored ? stored->getIf<std::int64_t>() : nullptr;
  if (storedLevel && *storedLevel == level) co_return false;
  const bool holdsHashes = !box->keys().empty();
  if (holdsHashes) co_await box->clear();
  // Must follow the clear, which would wipe the level as well. If the run stops between the two,
  // the box is left empty, and the next call just records the level and returns false.
  co_await box->put(key, BoxValue(static_cast<std::int64_t>(level)));
  co_return holdsHashes;
}

}  // namespace lumarex
