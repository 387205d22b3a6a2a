/*
 * Keeps one finish time per kind of library pass as a JSON text in a box. A read goes from box
 * entry to text to JSON to a range-checked time, and a value that fails one of these steps gives
 * no mark, so a damaged entry looks the same as a missing one. The kind itself is the key, and
 * each call asks for the box again through openOrNull.
 */
#include "repositories/library_scan_marks.hpp"

#include <cmath>

#include "core/own_json.hpp"
#include "storage/box_store/box.hpp"

namespace lumarex {

nlohmann::json LibraryScanMark::toJson() const {
  // floor rounds towards the past before the epoch too: 1.5 ms before it becomes -2, where a plain
  // duration cast would give -1.
  const auto ms = std::chrono::floor<std::chrono::milliseconds>(at.time_since_epoch());
  return nlohmann::json{{"at", ms.count()}};
}

std::optional<LibraryScanMark> LibraryScanMark::fromJson(const nlohmann::json& json) {
  if (!json.is_object()) return std::nullopt;
  auto found = json.find("at");
  if (found == json.end() || !found->is_number()) return std::nullopt;
  std::int64_t ms = 0;
  if (found->is_number_float()) {
    const double value = std::trunc(found->get<double>());
    // Has to come before the cast, which is undefined for NaN or a double outside the integer's
    // range; 1500.9 arrives here as 1500.
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(localtime::kMaxTimeMs)) return std::nullopt;
    ms = static_cast<std::int64_t>(value);
  } else if (found->is_number_unsigned()) {
    // Compared while still unsigned, since a value above the signed range would turn negative in
    // the cast.
    if (found->get<std::uint64_t>() > static_cast<std::uint64_t>(localtime::kMaxTimeMs)) return std::nullopt;
    ms = static_cast<std::int64_t>(found->get<std::uint64_t>());
  } else {
    ms = found->get<std::int64_t>();
    if (ms > localtime::kMaxTimeMs || ms < -localtime::kMaxTimeMs) return std::nullopt;
  }
  return LibraryScanMark{localtime::Moment(std::chrono::milliseconds(ms))};
}

LibraryScanMarks::LibraryScanMarks(AppBoxOpener& opener) : box_(opener, kBoxName) {}

Task<std::optional<LibraryScanMark>> LibraryScanMarks::read(std::string kind) {
  auto box = co_await box_.openOrNull();
  if (!box) co_return std::nullopt;
  const BoxValue* value = box->find(BoxKey(kind));
  if (!value) co_return std::nullopt;
  const auto* text = std::get_if<std::string>(&value->data);
  if (!text) co_return std::nullopt;
  auto json = parseOwnJson(*text);
  if (!json) co_return std::nullopt;
  co_return LibraryScanMark::fromJson(*json);
}

Task<void> LibraryScanMarks::write(std::string kind, LibraryScanMark mark) {
  auto box = co_await box_.openOrNull();
  if (!box) co_return;
  co_await box->put(BoxKey(std::move(kind)), BoxValue(mark.toJson().dump()));
}

Task<void> LibraryScanMarks::clear(std::string kind) {
  auto box = co_await box_.openOrNull();
  if (!box) co_return;
  co_await box->remove(BoxKey(std::move(kind)));
}

Task<void> LibraryScanMarks::clearAll() {
  co_await clear(kMap);
  co_await clear(kOccasions);
}

}  // namespace lumarex
