// lumarex-places: the place list as the app reads it, one compact JSON value
// and a line feed per answer on stdout.
//
//   lumarex-places lookup [--gazetteer FILE] [--] LAT LON
//   lumarex-places lookup [--gazetteer FILE] --lines
//   lumarex-places check FILE
//   lumarex-places index DIR [--support DIR2]   (gazetteer/places_index.hpp)
//
// A list that cannot be read, or an invalid one for `lookup`, is one line
// on stderr and exit status 2; usage errors exit 64.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "gazetteer/json_text.hpp"
#include "gazetteer/places_index.hpp"
#include "models/intelligence/gazetteer.hpp"

namespace lumarex::places {
namespace {

// Only check uses this, for a file that can be read but is not a valid list; lookup answers 2 in
// both cases.
constexpr int kExitInvalid = 1;
constexpr int kExitUnreadable = 2;
constexpr int kExitUsage = 64;

constexpr const char* kUsage =
    "usage: lumarex-places lookup [--gazetteer FILE] [--] LAT LON\n"
    "       lumarex-places lookup [--gazetteer FILE] --lines\n"
    "       lumarex-places check FILE\n"
    "       lumarex-places index DIR [--support DIR2]\n";

int usage() {
  std::cerr << kUsage;
  return kExitUsage;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A number of the C locale's plain grammar: an optional sign, then digits
// with an optional fraction (or "." and digits) and an optional exponent, or
// "nan" or "inf" in any case. No hex, blanks or separators.
std::optional<double> numberOf(std::string_view text) {
  std::size_t at = 0;
  bool negative = false;
  // The sign is remembered only for "inf"; for digits, strtod reads it again from the whole text.
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
  std::string word;
  for (std::size_t i = at; i < text.size(); ++i) word.push_back(static_cast<char>(std::tolower(text[i])));
  if (word == "nan") return std::nan("");
  if (word == "inf") return negative ? -HUGE_VAL : HUGE_VAL;
  // Counts digits on both sides of the point, so "5." and ".5" pass but "." does not.
  std::size_t digits = 0;
  while (at < text.size() && isDigit(text[at])) ++at, ++digits;
  if (at < text.size() && text[at] == '.') {
    ++at;
    while (at < text.size() && isDigit(text[at])) ++at, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
    ++at;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
    std::size_t exponentDigits = 0;
    while (at < text.size() && isDigit(text[at])) ++at, ++exponentDigits;
    // Refuses "1e", of which strtod would read the 1 and ignore the rest.
    if (exponentDigits == 0) return std::nullopt;
  }
  // The whole text must be used up, so "12km" is no number.
  if (at != text.size()) return std::nullopt;
  // The program never sets a locale, so strtod reads the C locale's numbers.
  return std::strtod(std::string(text).c_str(), nullptr);
}

// Rounds to 1/scale: 12.34567 with scale 1000 becomes 12346 / 1000 = 12.346.
double rounded(double value, double scale) {
  return std::round(value * scale) / scale;
}

// Gives the nearest place as a JSON object put together by hand, which fixes the order of the
// keys. A position outside the allowed range, a name that is not text and a search without a
// result all give "null".
std::string answerFor(const Gazetteer& list, double latitude, double longitude) {
  // numberOf accepts "nan" and "inf", so they end here as "null" and not as a bad line.
  if (!std::isfinite(latitude) || !std::isfinite(longitude) || latitude < -90 || latitude > 90) return "null";
  std::optional<GazetteerPlace> place;
  try {
    place = list.nearest(latitude, longitude);
  } catch (const GazetteerNameError&) {
    // A name that is not text names no place, as in the app.
    return "null";
  }
  if (!place) return "null";
  std::string placeName = "{";
  const auto stored = place->toPlaceName().toJson();
  // The values are read as strings, so a member of another type would throw here. The text starts
  // as "{", so a size above 1 means that a member is already written and a comma is due.
  for (const auto& [key, value] : stored.items()) {
    if (placeName.size() > 1) placeName += ",";
    placeName += stringText(key) + ":" + stringText(value.get<std::string>());
  }
  placeName += "}";
  // The distance keeps three decimals and the coordinates six. The longitude is normalised after
  // rounding, because rounding can carry 179.9999996 to 180.
  return "{\"town\":" + stringText(place->town) + ",\"region\":" + stringText(place->region) +
         ",\"countryCode\":" + stringText(place->countryCode) + ",\"countryName\":" + stringText(place->countryName) +
         ",\"distanceKm\":" + numberText(rounded(place->distanceKm, 1e3)) +
         ",\"latitude\":" + numberText(rounded(place->latitude, 1e6)) +
         ",\"longitude\":" + numberText(gazetteerNormaliseLongitude(rounded(place->longitude, 1e6))) +
         ",\"placeName\":" + placeName + "}";
}

// Flushes each line, so a program that talks to --lines through pipes gets its answer before it
// sends the next question.
void printLine(const std::string& line) {
  std::cout << line << '\n' << std::flush;
}

// An unset or empty variable falls back to the asset folder fixed at build time.
std::filesystem::path shippedList() {
  const char* assets = std::getenv("LUMAREX_ASSET_DIR");
  const std::filesystem::path folder = assets && *assets ? assets : LUMAREX_BUILD_ASSET_DIR;
  return folder / kGazetteerAssetPath;
}

// Reports a load error on stderr and returns nothing, which lookup turns into its exit code.
std::optional<Gazetteer> load(const std::filesystem::path& file) {
  try {
    return Gazetteer::loadFromFile(file);
  } catch (const GazetteerLoadError& error) {
    std::cerr << "lumarex-places: " << error.what() << '\n';
    return std::nullopt;
  }
}

// Answers each input line with exactly one output line, even a blank or malformed one, so a caller
// can pair answers with questions by their order. Bad lines do not change the exit code.
int answerLines(const Gazetteer& list) {
  std::string line;
  while (std::getline(std::cin, line)) {
    // Lets input with CRLF line ends through.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < line.size()) {
      const std::size_t start = line.find_first_not_of(" \t", at);
      if (start == std::string::npos) break;
      // When no blank follows, find_first_of gives npos, the largest value, and the minimum is the
      // end of the line.
      const std::size_t end = std::min(line.find_first_of(" \t", start), line.size());
      words.push_back(line.substr(start, end - start));
      at = end;
    }
    // Both stay empty unless the line has exactly two words, which gives the same error as a word
    // that is no number.
    std::optional<double> latitude, longitude;
    if (words.size() == 2) {
      latitude = numberOf(words[0]);
      longitude = numberOf(words[1]);
    }
    printLine(latitude && longitude ? answerFor(list, *latitude, *longitude) : R"({"error":"bad line"})");
  }
  return 0;
}

// Sorts the arguments into options and numbers in any order, and loads the list only once they
// make sense. A repeated --gazetteer replaces the file given before.
int lookup(const std::vector<std::string>& arguments) {
  std::optional<std::filesystem::path> file;
  bool lines = false;
  bool optionsEnded = false;
  std::vector<double> numbers;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A number is never an option, so "-33.8688" needs no "--" before it.
    if (const auto number = numberOf(argument)) {
      numbers.push_back(*number);
    } else if (optionsEnded) {
      // After "--" only numbers are accepted, so an option there is a usage error.
      return usage();
    } else if (argument == "--") {
      optionsEnded = true;
    } else if (argument == "--gazetteer" && i + 1 < arguments.size()) {
      file = arguments[++i];
    } else if (argument == "--lines") {
      lines = true;
    } else {
      return usage();
    }
  }
  // With --lines the positions come from stdin and none may be given as arguments; without it
  // there must be exactly two numbers.
  if (lines ? !numbers.empty() : numbers.size() != 2) return usage();
  const auto list = load(file.value_or(shippedList()));
  if (!list) return kExitUnreadable;
  if (lines) return answerLines(*list);
  printLine(answerFor(*list, numbers[0], numbers[1]));
  return 0;
}

// Reads and parses in two steps to tell the failures apart: a file that cannot be read gives 2 and
// a message on stderr, a malformed list gives 1 and a JSON answer on stdout.
int check(const std::filesystem::path& file) {
  std::string bytes;
  try {
    bytes = Gazetteer::readFile(file);
  } catch (const GazetteerLoadError& error) {
    std::cerr << "lumarex-places: " << error.what() << '\n';
    return kExitUnreadable;
  }
  try {
    const auto list = Gazetteer::fromBytes(std::move(bytes));
    // The counts go through double, which holds whole numbers exactly up to 2^53.
    printLine("{\"ok\":true,\"places\":" + numberText(static_cast<double>(list.placeCount())) +
              ",\"regions\":" + numberText(static_cast<double>(list.regionCount())) +
              ",\"countries\":" + numberText(static_cast<double>(list.countryCount())) + "}");
    return 0;
  } catch (const GazetteerFormatError& error) {
    const std::string value = std::holds_alternative<std::string>(error.value())
                                  ? stringText(std::get<std::string>(error.value()), true)
                                  : numberText(static_cast<double>(std::get<std::uint64_t>(error.value())));
    printLine("{\"ok\":false,\"message\":" + stringText(error.message()) + ",\"value\":" + value + "}");
    return kExitInvalid;
  }
}

// Takes the arguments without the program's name. The check for an empty list comes first because
// the rest starts one past the first argument.
int run(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return usage();
  const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
  if (arguments[0] == "lookup") return lookup(rest);
  if (arguments[0] == "check" && rest.size() == 1) return check(rest[0]);
  // index has no --gazetteer option and works with the shipped list.
  if (arguments[0] == "index") return indexFolder(rest, shippedList());
  return usage();
}

}  // namespace
}  // namespace lumarex::places

int main(int argc, char** argv) {
  return lumarex::places::run(std::vector<std::string>(argv + 1, argv + argc));
}
