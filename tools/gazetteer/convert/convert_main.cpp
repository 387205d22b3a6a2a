// lumarex-gazetteer-convert: the place list and its manifest from GeoNames
// tables (see geonames_conversion.hpp for their layout).
//
//   lumarex-gazetteer-convert --cities FILE --regions FILE --countries FILE
//       --source TABLE PACKAGE VERSION integrity=VALUE|sha256=VALUE (once per table)
//       --output FOLDER
//
// Writes FOLDER/gazetteer_v1.bin and FOLDER/gazetteer_v1.manifest.json, each
// through a temporary sibling, only after the list reads back as the app
// reads it. Refused rows are reported on stderr and counted in the manifest;
// they do not stop the run. A table that cannot be read or a list that cannot
// be written exits 2, a list the format cannot hold 1, usage errors 64.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "gazetteer/convert/conversion_manifest.hpp"
#include "gazetteer/convert/geonames_conversion.hpp"
#include "gazetteer/gazetteer_writer.hpp"
#include "models/intelligence/gazetteer.hpp"

namespace lumarex::convert {
namespace {

namespace fs = std::filesystem;

constexpr int kExitUnfit = 1;
constexpr int kExitIo = 2;
constexpr int kExitUsage = 64;
// Limits only what stderr shows; the manifest counts all refusals.
constexpr std::size_t kRefusalsShown = 50;
constexpr const char* kManifestName = "gazetteer_v1.manifest.json";

constexpr const char* kUsage =
    "usage: lumarex-gazetteer-convert --cities FILE --regions FILE --countries FILE\n"
    "           --source TABLE PACKAGE VERSION integrity=VALUE|sha256=VALUE (once per table)\n"
    "           --output FOLDER\n";

int usage() {
  std::cerr << kUsage;
  return kExitUsage;
}

// The arrays are indexed by the value of GeoNamesTable. An empty optional means "not given yet",
// which lets parse find both repeated and missing options.
struct Options {
  std::array<std::optional<fs::path>, 3> tables;
  std::array<std::optional<ConversionSource>, 3> sources;
  std::optional<fs::path> output;
};

// Uses the same keys as the manifest, so "--cities", "--source cities" and the manifest entry
// share one spelling.
std::optional<GeoNamesTable> tableNamed(std::string_view name) {
  for (const auto table : {GeoNamesTable::cities, GeoNamesTable::regions, GeoNamesTable::countries}) {
    if (geoNamesTableKey(table) == name) return table;
  }
  return std::nullopt;
}

// Accepts the options in any order, but each exactly once per table and one output folder. Any
// mistake gives nullopt, which run answers with the usage text.
std::optional<Options> parse(const std::vector<std::string>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // How many arguments follow this one. It is checked before values are read, so a cut-off
    // command line never indexes past the end.
    const std::size_t left = arguments.size() - i - 1;
    if (argument.starts_with("--") && left >= 1) {
      // "--output" and "--source" name no table, so they fall through to the tests below.
      if (const auto table = tableNamed(argument.substr(2))) {
        auto& path = options.tables[static_cast<std::size_t>(*table)];
        if (path) return std::nullopt;
        path = arguments[++i];
        continue;
      }
    }
    // A second --output fails this condition and ends in the refusal branch.
    if (argument == "--output" && left >= 1 && !options.output) {
      options.output = arguments[++i];
    } else if (argument == "--source" && left >= 4) {
      const auto table = tableNamed(arguments[i + 1]);
      const std::string& digest = arguments[i + 4];
      // Splits at the first '=' only, so padding at the end of a digest survives:
      // "integrity=sha512-ab==" gives the kind "integrity" and the digest "sha512-ab==".
      const std::size_t equals = digest.find('=');
      if (!table || equals == std::string::npos || equals + 1 == digest.size()) return std::nullopt;
      const std::string kind = digest.substr(0, equals);
      if (kind != "integrity" && kind != "sha256") return std::nullopt;
      auto& source = options.sources[static_cast<std::size_t>(*table)];
      if (source) return std::nullopt;
      // The last two fields, the file name and its digest, stay empty until run has read the file.
      source = ConversionSource{*table, arguments[i + 2], arguments[i + 3], kind, digest.substr(equals + 1), {}, {}};
      // Skips the four values; the loop's own step then moves to the next option.
      i += 4;
    } else {
      return std::nullopt;
    }
  }
  for (std::size_t t = 0; t < 3; ++t) {
    if (!options.tables[t] || !options.sources[t]) return std::nullopt;
  }
  if (!options.output) return std::nullopt;
  return options;
}

std::optional<std::string> readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream bytes;
  // An empty file is no error: inserting no characters marks `bytes` as failed, not `in`, so the
  // result is an empty string.
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

// Through a temporary sibling, flushed to the disk before the rename.
bool writeWhole(const fs::path& path, std::string_view bytes) {
  // The sibling lies in the same folder as the target, so the rename stays within one file system
  // and replaces the old file in one step.
  const fs::path temporary = path.string() + ".part";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t written = 0;
  // write may take fewer bytes than asked, so the loop goes on from `written`. An interrupted call
  // is repeated; any other failure leaves the loop with `written` short, which the next check
  // notices.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // Flushing before the rename keeps the final name from pointing at data that has not reached the
  // disk.
  const bool ok = written == bytes.size() && ::fsync(fd) == 0;
  // close comes first in the condition so that the descriptor is released whether or not the
  // writing succeeded.
  if (::close(fd) != 0 || !ok || ::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

// With 53 refusals this prints 50 lines and then "3 more rows refused".
void report(const std::vector<GeoNamesRefusal>& refusals) {
  for (std::size_t i = 0; i < refusals.size() && i < kRefusalsShown; ++i) {
    const auto& r = refusals[i];
    std::cerr << "lumarex-gazetteer-convert: " << geoNamesTableKey(r.table) << " line " << r.line
              << " refused: " << geoNamesRowFaultKey(r.fault) << '\n';
  }
  if (refusals.size() > kRefusalsShown) {
    std::cerr << "lumarex-gazetteer-convert: " << refusals.size() - kRefusalsShown << " more rows refused\n";
  }
}

// Reads and digests all inputs, converts them, encodes the list and reads it back before the first
// byte is written. Any failure up to that point leaves the output folder as it was.
int run(const std::vector<std::string>& arguments) {
  const auto options = parse(arguments);
  if (!options) return usage();
  std::array<std::string, 3> texts;
  std::vector<ConversionSource> sources;
  for (std::size_t t = 0; t < 3; ++t) {
    const fs::path& path = *options->tables[t];
    auto text = readWhole(path);
    if (!text) {
      std::cerr << "lumarex-gazetteer-convert: cannot read " << path.string() << '\n';
      return kExitIo;
    }
    ConversionSource source = *options->sources[t];
    source.file = path.filename().string();
    // The digest covers the very bytes that are converted, and must be taken before the text is
    // moved away below.
    source.fileSha256 = sha256Hex(*text);
    sources.push_back(std::move(source));
    texts[t] = std::move(*text);
  }

  std::string list;
  GeoNamesConversion conversion;
  try {
    // The positions rely on cities, regions and countries having the enum values 0, 1 and 2, as
    // parse stored them by that value.
    conversion = convertGeoNames(texts[0], texts[1], texts[2]);
    // Reported before encoding, so the refusals are seen even when the list turns out not to fit
    // the format.
    report(conversion.refusals);
    list = writeGazetteer(conversion.list);
    // What the app would refuse is never written.
    const auto read = Gazetteer::fromBytes(list);
    if (read.placeCount() != conversion.list.places.size()) throw std::invalid_argument("places lost on the way");
  } catch (const std::invalid_argument& error) {
    std::cerr << "lumarex-gazetteer-convert: no list written: " << error.what() << '\n';
    return kExitUnfit;
  }

  // Only the file name of the asset path is used; its folders are dropped.
  const fs::path listPath = *options->output / fs::path(std::string(kGazetteerAssetPath)).filename();
  const ConvertedList output{listPath.filename().string(), sha256Hex(list), list.size()};
  // File names and package details may hold any bytes. The replace handler puts a replacement
  // character for invalid UTF-8 where the default would throw.
  const std::string manifest = conversionManifest(conversion, sources, output)
                                   .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
                               "\n";
  // The list goes first; if that fails, the manifest is not touched.
  if (!writeWhole(listPath, list) || !writeWhole(*options->output / kManifestName, manifest)) {
    std::cerr << "lumarex-gazetteer-convert: cannot write into " << options->output->string() << ": "
              << std::strerror(errno) << '\n';
    return kExitIo;
  }
  std::cout << listPath.string() << ": " << conversion.list.places.size() << " places, "
            << conversion.list.regions.size() << " regions, " << conversion.list.countries.size() << " countries; "
            << conversion.refusals.size() << " rows refused\n";
  return 0;
}

}  // namespace
}  // namespace lumarex::convert

int main(int argc, char** argv) {
  return lumarex::convert::run(std::vector<std::string>(argv + 1, argv + argc));
}
