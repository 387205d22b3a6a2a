// lumarex-boxdump FILE: prints the live entries of a box file as JSON lines,
// in the store's order, then a summary line. The file itself is never
// touched: a copy is opened through the store (which may repair the copy).
#include <glib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "core/async.hpp"
#include "core/utf16.hpp"
#include "engine/glib_handles.hpp"
#include "storage/box_store/box_store.hpp"

namespace {

using lumarex::BoxKey;
using lumarex::BoxValue;
using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Number keys stay JSON numbers, so the key 1 and the key "1" can be told apart in the output.
Json keyJson(const BoxKey& key) {
  if (const auto* n = std::get_if<std::uint32_t>(&key)) return *n;
  return std::get<std::string>(key);
}

std::string isoTime(const lumarex::BoxDateTime& t) {
  // Whole seconds rounded down and the milliseconds left over (0..999), so
  // that no step multiplies a stored value: any int64 is accepted, and one
  // outside the years 1..9999 is printed as the number it is.
  const std::int64_t ms = t.millisecondsSinceEpoch;
  std::int64_t seconds = ms / 1000;
  std::int64_t leftover = ms % 1000;
  // Division truncates towards zero, so times before 1970 leave a negative rest: -1 ms gives 0 and
  // -1, corrected to -1 s and 999 ms, which prints as 23:59:59.999 on the last day of 1969.
  if (leftover < 0) {
    seconds -= 1;
    leftover += 1000;
  }
  lumarex::glib::DateTime utc(g_date_time_new_from_unix_utc(seconds));
  if (!utc) return std::to_string(ms);
  // GLib adds microseconds; the rest is below one second, so the product stays small.
  lumarex::glib::DateTime exact(g_date_time_add(utc.get(), leftover * 1000));
  if (!exact) return std::to_string(ms);
  // The local time of an instant near either end of the range may fall outside it.
  lumarex::glib::DateTime shown(t.utc ? g_date_time_ref(exact.get()) : g_date_time_to_local(exact.get()));
  if (!shown) return std::to_string(ms);
  lumarex::glib::Chars text(
      g_date_time_format(shown.get(), t.utc ? "%Y-%m-%dT%H:%M:%S.%fZ" : "%Y-%m-%dT%H:%M:%S.%f%:z"));
  std::string out = lumarex::glib::text(text);
  // Milliseconds: drop the last three digits of the microseconds.
  const auto dot = out.find('.');
  // Needs the point and six digits after it. ".123000Z" becomes ".123Z", and whatever follows the
  // digits, such as an offset, is kept.
  if (dot != std::string::npos && out.size() >= dot + 7) out.erase(dot + 4, 3);
  return out;
}

// Calls itself for nested lists and maps. A type added to the variant needs its own branch here,
// or the lambda ends without a value.
Json valueJson(const BoxValue& value) {
  return std::visit(
      [](const auto& v) -> Json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, std::int64_t> || std::is_same_v<T, double> || std::is_same_v<T, bool> ||
                             std::is_same_v<T, std::string>) {
          // JSON has no NaN or infinity; the library writes such doubles as null.
          return v;
        } else if constexpr (std::is_same_v<T, lumarex::BoxBytes>) {
          return lumarex::glib::text(lumarex::glib::Chars(g_base64_encode(v.items.data(), v.items.size())));
        } else if constexpr (std::is_same_v<T, lumarex::BoxBoolList>) {
          Json out = Json::array();
          for (bool b : v.items) out.push_back(b);
          return out;
        } else if constexpr (std::is_same_v<T, lumarex::BoxIntList> || std::is_same_v<T, lumarex::BoxRealList> ||
                             std::is_same_v<T, lumarex::BoxTextList>) {
          Json out = Json::array();
          for (const auto& item : v.items) out.push_back(item);
          return out;
        } else if constexpr (std::is_same_v<T, lumarex::BoxList>) {
          Json out = Json::array();
          for (const auto& item : v.items) out.push_back(valueJson(item));
          return out;
        } else if constexpr (std::is_same_v<T, lumarex::BoxMap>) {
          Json out = Json::object();
          for (const auto& [key, item] : v.entries) {
            const auto* text = std::get_if<std::string>(&key.data);
            // JSON object keys must be text, so any other key is written as its own JSON: the
            // integer 7 becomes "7".
            out[text ? *text : valueJson(key).dump()] = valueJson(item);
          }
          return out;
        } else if constexpr (std::is_same_v<T, lumarex::BoxObjectRefs>) {
          Json keys = Json::array();
          for (const auto& key : v.keys) keys.push_back(keyJson(key));
          return Json{{"box", v.boxName}, {"keys", keys}};
        } else if constexpr (std::is_same_v<T, lumarex::BoxDateTime>) {
          return isoTime(v);
        } else if constexpr (std::is_same_v<T, lumarex::BoxBigInt>) {
          return v.digits;
        }
      },
      value.data);
}

int dump(const fs::path& file) {
  // Checked before the scratch folder exists, so an early return leaves nothing to delete.
  if (!fs::is_regular_file(file)) {
    std::fprintf(stderr, "lumarex-boxdump: not a file: %s\n", file.c_str());
    return 1;
  }
  // A writable array, because mkdtemp replaces the X's in place and the path is read from it
  // afterwards.
  char pattern[] = "/tmp/lumarex-boxdump-XXXXXX";
  if (!::mkdtemp(pattern)) {
    std::perror("lumarex-boxdump: cannot make a temporary folder");
    return 1;
  }
  const fs::path scratch(pattern);
  // The same name is used for the copied file and for open() below, so both must come from this
  // one string.
  std::string name = lumarex::utf16::toLower(file.stem().string());
  // A file called ".box" has ".box" as its stem and is opened as "box".
  if (name.empty() || name.front() == '.') name = "box";
  int status = 0;
  try {
    fs::copy_file(file, scratch / (name + lumarex::BoxStore::kDataExtension));
    // Store and box live inside the try block, so both are destroyed before the folder is removed,
    // even after an exception.
    lumarex::BoxStore store(scratch);
    auto box = lumarex::runUntilComplete(store.open(name));
    for (const auto& entry : box->entries()) {
      Json line;
      line["key"] = keyJson(entry.key());
      line["value"] = valueJson(entry.copyValue());
      // Text that is not valid UTF-8 gets replacement characters; the default handler would throw
      // and end the dump.
      std::printf("%s\n", line.dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
    }
    Json summary;
    summary["live"] = box->size();
    summary["superseded"] = box->supersededCount();
    // Null when the store reports no repair of the copy.
    summary["truncatedAt"] = box->repairedAt() ? Json(*box->repairedAt()) : Json(nullptr);
    std::printf("%s\n", summary.dump().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "lumarex-boxdump: %s\n", e.what());
    // Lines already printed stay in the output; the exit status and the absent summary mark the
    // dump as incomplete.
    status = 1;
  }
  std::error_code ignored;
  // The error_code overload does not throw on a failed removal, and the status of the dump stands.
  fs::remove_all(scratch, ignored);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: lumarex-boxdump FILE\n");
    // Wrong usage returns 2, to keep it apart from a dump that failed with 1.
    return 2;
  }
  return dump(argv[1]);
}
