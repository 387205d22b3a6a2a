/*
 * Stores and compares the remembered automatic cover of an album. Two levels of comparison exist:
 * one asks whether the same file was chosen for the same sort, the other also whether the folder
 * state behind the choice is the same. The hash covers the same values as the full comparison, so
 * the two must change together. Reading drops a cover that has no usable path.
 */
#include "models/album_auto_cover.hpp"

#include <chrono>
#include <functional>

#include "models/record_values.hpp"

namespace lumarex {

namespace {

constexpr const char* kRecord = "Automatic cover";

std::string numberOrNull(const std::optional<std::int64_t>& n) {
  return n ? std::to_string(*n) : std::string("null");
}

nlohmann::ordered_json numberOrNullJson(const std::optional<std::int64_t>& n) {
  return n ? nlohmann::ordered_json(*n) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::optional<localtime::Moment> AlbumAutoCover::takenAt() const {
  // Both limits are inclusive. A stored number beyond them is kept in the record but gives no
  // instant, so it is never converted to a time out of range.
  if (!takenAtMs || *takenAtMs > localtime::kMaxTimeMs || *takenAtMs < -localtime::kMaxTimeMs) return std::nullopt;
  return localtime::Moment(std::chrono::milliseconds(*takenAtMs));
}

// Leaves out `validThroughMs` and `itemCount`, which change with the folder even when the chosen
// file stays the same.
bool AlbumAutoCover::sameChoiceAs(const AlbumAutoCover& other) const {
  return relativePath == other.relativePath && takenAtMs == other.takenAtMs && sortField == other.sortField &&
         sortDirection == other.sortDirection;
}

bool AlbumAutoCover::operator==(const AlbumAutoCover& other) const {
  return sameChoiceAs(other) && validThroughMs == other.validThroughMs && itemCount == other.itemCount;
}

std::string AlbumAutoCover::toString() const {
  return "AlbumAutoCover(" + relativePath + ", takenAtMs: " + numberOrNull(takenAtMs) + ", " +
         std::string(sortFieldValueName(sortField)) + "/" +
         (sortDirection == SortDirection::ascending ? "ascending" : "descending") +
         ", validThroughMs: " + numberOrNull(validThroughMs) + ", itemCount: " + std::to_string(itemCount) + ")";
}

nlohmann::ordered_json AlbumAutoCover::toJson() const {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["relativePath"] = relativePath;
  out["takenAtMs"] = numberOrNullJson(takenAtMs);
  out["sortField"] = std::string(storageName(sortField));
  out["sortDirection"] = std::string(storageName(sortDirection));
  out["validThroughMs"] = numberOrNullJson(validThroughMs);
  out["itemCount"] = itemCount;
  return out;
}

std::optional<AlbumAutoCover> AlbumAutoCover::fromJson(const nlohmann::json& value) {
  namespace rv = record_values;
  if (!value.is_object()) return std::nullopt;
  const nlohmann::json* path = rv::entry(value, "relativePath");
  // Tested before the typed keys, so a value without a usable path gives none even if its numbers
  // would throw.
  if (!path || !path->is_string() || path->get_ref<const std::string&>().empty()) return std::nullopt;
  AlbumAutoCover cover;
  cover.relativePath = path->get<std::string>();
  cover.takenAtMs = rv::wholeNumber(value, kRecord, "takenAtMs");
  cover.sortField = fromStorage<AlbumMediaSortField>(rv::text(value, kRecord, "sortField"));
  cover.sortDirection = fromStorage<SortDirection>(rv::text(value, kRecord, "sortDirection"));
  cover.validThroughMs = rv::wholeNumber(value, kRecord, "validThroughMs");
  cover.itemCount = rv::wholeNumber(value, kRecord, "itemCount").value_or(0);
  return cover;
}

}  // namespace lumarex

// Order matters in the mixing, because each step depends on the hash so far; two fields with
// swapped values therefore do not simply cancel out.
std::size_t std::hash<lumarex::AlbumAutoCover>::operator()(const lumarex::AlbumAutoCover& cover) const noexcept {
  std::size_t h = std::hash<std::string>{}(cover.relativePath);
  auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
  // An absent time mixes in a fixed number instead of being skipped, and the two optional times
  // use different ones. A collision with a real value is harmless, since equality decides.
  mix(cover.takenAtMs ? std::hash<std::int64_t>{}(*cover.takenAtMs) : 0x51u);
  mix(static_cast<std::size_t>(cover.sortField));
  mix(static_cast<std::size_t>(cover.sortDirection));
  mix(cover.validThroughMs ? std::hash<std::int64_t>{}(*cover.validThroughMs) : 0x52u);
  mix(std::hash<std::int64_t>{}(cover.itemCount));
  return h;
}
