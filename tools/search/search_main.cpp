// lumarex-search: the search language from the command line.
//
//   lumarex-search parse [OPTIONS] [--] QUERY
//   lumarex-search parse [OPTIONS] --lines
//
// prints what the query means as one compact JSON object and a line feed:
// {"words", "places", "from", "to", "type", "favourites", "hasFilters",
// "isEmpty"}; "from" and "to" are null or the instant's local time with its
// UTC offset ("2023-06-01T00:00:00+02:00"). With --lines it reads one query
// per line of standard input (a trailing carriage return is dropped, a last
// line without a line feed counts) and answers each on a line of its own.
//
//   --now YYYY-MM-DDTHH:MM[:SS]  the current time as local wall time in TZ (a
//                                time that occurs twice is the earlier one)
//   --place NAME                 a known place name (repeatable)
//   --places-file FILE           known place names, one per line
//   --lang CODE                  month names of de, en, es, fr, it or ro
//   --months "A,B,..."           month names given, January first
//
// Usage errors end it with status 64, an unreadable places file with 2.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/local_time.hpp"
#include "models/intelligence/media_search_query.hpp"

namespace {

using lumarex::localtime::CivilTime;
using lumarex::localtime::Moment;

constexpr int kUsageError = 64;
constexpr int kUnreadable = 2;
constexpr std::array<std::string_view, 6> kLanguages{"de", "en", "es", "fr", "it", "ro"};

struct UsageError {
  std::string message;
};

struct Options {
  std::optional<Moment> now;
  std::vector<std::string> places;
  std::optional<std::string> placesFile;
  std::optional<std::string> language;
  std::optional<std::vector<std::string>> months;
  bool lines = false;
  std::vector<std::string> queries;
};

std::optional<int> number(std::string_view text, std::size_t pos, std::size_t digits) {
  if (pos + digits > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + digits; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// "YYYY-MM-DDTHH:MM" or "YYYY-MM-DDTHH:MM:SS", each field in range.
std::optional<CivilTime> readWallTime(std::string_view text) {
  if (text.size() != 16 && text.size() != 19) return std::nullopt;
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':') return std::nullopt;
  if (text.size() == 19 && text[16] != ':') return std::nullopt;
  const auto year = number(text, 0, 4);
  const auto month = number(text, 5, 2);
  const auto day = number(text, 8, 2);
  const auto hour = number(text, 11, 2);
  const auto minute = number(text, 14, 2);
  const auto second = text.size() == 19 ? number(text, 17, 2) : std::optional(0);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (*month < 1 || *month > 12) return std::nullopt;
  if (*day < 1 || *day > lumarex::localtime::daysInMonth(*year, *month) || *hour > 23 || *minute > 59 || *second > 59)
    return std::nullopt;
  return CivilTime{*year, *month, *day, *hour, *minute, *second};
}

std::vector<std::string> splitMonths(std::string_view list) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = list.find(',', start);
    names.emplace_back(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
    if (comma == std::string_view::npos) return names;
    start = comma + 1;
  }
}

Options readOptions(int argc, char** argv) {
  if (argc < 2 || std::string_view(argv[1]) != "parse") throw UsageError{"expected the command \"parse\""};
  Options options;
  bool positionalOnly = false;
  for (int i = 2; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (positionalOnly || arg.empty() || arg[0] != '-' || arg == "-") {
      options.queries.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      positionalOnly = true;
      continue;
    }
    if (arg == "--lines") {
      options.lines = true;
      continue;
    }
    const bool takesValue =
        arg == "--now" || arg == "--place" || arg == "--places-file" || arg == "--lang" || arg == "--months";
    if (!takesValue) throw UsageError{"unknown option " + std::string(arg)};
    if (i + 1 >= argc) throw UsageError{std::string(arg) + " needs a value"};
    const std::string value = argv[++i];
    if (arg == "--now") {
      const auto wall = readWallTime(value);
      if (!wall) throw UsageError{"--now takes YYYY-MM-DDTHH:MM[:SS], not " + value};
      options.now = lumarex::localtime::fromLocalExact(*wall);
      if (!options.now) throw UsageError{"--now " + value + " does not exist in the local time zone"};
    } else if (arg == "--place") {
      options.places.push_back(value);
    } else if (arg == "--places-file") {
      options.placesFile = value;
    } else if (arg == "--lang") {
      if (std::find(kLanguages.begin(), kLanguages.end(), value) == kLanguages.end()) {
        throw UsageError{"unknown --lang " + value + " (de, en, es, fr, it or ro)"};
      }
      options.language = value;
    } else {
      options.months = splitMonths(value);
    }
  }
  if (options.language && options.months) throw UsageError{"--lang and --months exclude each other"};
  if (options.lines && !options.queries.empty()) throw UsageError{"--lines reads the queries from standard input"};
  if (!options.lines && options.queries.size() != 1) throw UsageError{"exactly one QUERY"};
  return options;
}

// Local time and its offset: "2023-06-01T00:00:00+02:00", "+00:53:28" when
// the offset has seconds, "+00:00" for UTC.
std::string instantText(Moment moment) {
  const CivilTime local = lumarex::localtime::toLocal(moment);
  const std::int64_t offset = lumarex::localtime::utcOffsetSeconds(moment);
  const std::int64_t magnitude = offset < 0 ? -offset : offset;
  char buffer[64];
  const char* yearFormat = local.year >= 0 && local.year <= 9999 ? "%04d" : "%+07d";
  int n = std::snprintf(buffer, sizeof buffer, yearFormat, local.year);
  std::string text(buffer, static_cast<std::size_t>(n));
  n = std::snprintf(buffer, sizeof buffer, "-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", local.month, local.day, local.hour,
                    local.minute, local.second, offset < 0 ? '-' : '+', static_cast<int>(magnitude / 3600),
                    static_cast<int>(magnitude / 60 % 60));
  text.append(buffer, static_cast<std::size_t>(n));
  if (magnitude % 60 != 0) {
    n = std::snprintf(buffer, sizeof buffer, ":%02d", static_cast<int>(magnitude % 60));
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

nlohmann::ordered_json instantJson(const std::optional<Moment>& moment) {
  return moment ? nlohmann::ordered_json(instantText(*moment)) : nlohmann::ordered_json(nullptr);
}

std::string answer(const lumarex::MediaSearchQuery& query) {
  nlohmann::ordered_json json;
  json["words"] = query.words;
  json["places"] = query.places;
  json["from"] = instantJson(query.from);
  json["to"] = instantJson(query.to);
  json["type"] = query.type ? nlohmann::ordered_json(query.type == lumarex::AlbumMediaType::video ? "video" : "image")
                            : nlohmann::ordered_json(nullptr);
  json["favourites"] = query.favourites;
  json["hasFilters"] = query.hasFilters();
  json["isEmpty"] = query.isEmpty();
  return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The bytes of a file, none when it cannot be opened or read (a folder).
std::optional<std::string> readWhole(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return std::nullopt;
  std::string content;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return content;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  try {
    options = readOptions(argc, argv);
  } catch (const UsageError& error) {
    std::cerr << "lumarex-search: " << error.message
              << " (usage: lumarex-search parse [--now T] [--place NAME] [--places-file FILE]"
                 " [--lang CODE | --months LIST] (QUERY | --lines))\n";
    return kUsageError;
  }
  std::vector<std::string> names = options.places;
  if (options.placesFile) {
    const auto content = readWhole(*options.placesFile);
    if (!content) {
      std::cerr << "lumarex-search: cannot read " << *options.placesFile << "\n";
      return kUnreadable;
    }
    std::istringstream lines(*content);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) names.push_back(line);
    }
  }
  const lumarex::PreparedPlaces places(names);
  std::vector<std::string> monthNames;
  if (options.months) monthNames = *options.months;
  if (options.language) monthNames = lumarex::readDateSymbols(*options.language).monthNames;
  const Moment now = options.now.value_or(lumarex::localtime::fromClock(std::chrono::system_clock::now()));

  if (!options.lines) {
    std::cout << answer(lumarex::parseMediaSearchQuery(options.queries.front(), monthNames, now, places)) << "\n";
    return 0;
  }
  std::string line;
  while (std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::cout << answer(lumarex::parseMediaSearchQuery(line, monthNames, now, places)) << "\n" << std::flush;
  }
  return 0;
}
