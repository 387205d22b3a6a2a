/*
 * Decodes, measures and edits single image files for the command line. runImageCommand picks the
 * subcommand by its word and argument count; each one loads the whole input into memory, hands the
 * bytes to the image library and turns the outcome into an exit status. Files are written only
 * after the image work has succeeded, and results other than files go to standard output as one
 * JSON line. No state is kept between calls.
 */
#include "image_commands.hpp"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "media/image/image_byte_transforms.hpp"
#include "media/image/image_codec.hpp"
#include "media/image/media_too_large_exception.hpp"

namespace lumarex::tools {
namespace {

constexpr int kExitUnreadable = 2;
constexpr int kExitTooLarge = 3;
constexpr int kExitUsage = 64;

int usage() {
  std::fputs(
      "usage: lumarex-media decode FILE OUT.png\n"
      "       lumarex-media size FILE\n"
      "       lumarex-media edit rotate-left|rotate-right|rotate-180|flip-h|flip-v IN OUT\n"
      "       lumarex-media edit crop X Y W H IN OUT\n"
      "       lumarex-media edit resize W H IN OUT\n",
      stderr);
  return kExitUsage;
}

// An empty file gives an empty string, not nullopt; only a failed open or read gives nullopt.
std::optional<std::string> readWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

bool writeWhole(const char* path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the stream is tested only afterwards; a full disk may
  // not show before that. A failed open also ends up as false here.
  out.close();
  return static_cast<bool>(out);
}

// Takes the text only as a whole: "12" gives 12, while "12px", an empty text and a value beyond
// int give nullopt. "-5" is accepted, as no range is checked here.
std::optional<int> number(const char* text) {
  int value = 0;
  const auto end = text + std::strlen(text);
  const auto result = std::from_chars(text, end, value);
  if (result.ec != std::errc() || result.ptr != end) return std::nullopt;
  return value;
}

// Gives nullopt for "crop" and "resize" as well as for unknown words; edit tells these apart by
// how many numbers the kind takes.
std::optional<MediaTransform> transformNamed(std::string_view name) {
  if (name == "rotate-left") return MediaTransform::rotateLeft;
  if (name == "rotate-right") return MediaTransform::rotateRight;
  if (name == "rotate-180") return MediaTransform::rotate180;
  if (name == "flip-h") return MediaTransform::flipHorizontal;
  if (name == "flip-v") return MediaTransform::flipVertical;
  return std::nullopt;
}

int unreadable(const char* path) {
  std::fprintf(stderr, "lumarex-media: no image in %s\n", path);
  return kExitUnreadable;
}

void printJson(const nlohmann::ordered_json& json) {
  const std::string text = json.dump() + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

int decode(const char* in, const char* out) {
  const auto bytes = readWhole(in);
  if (!bytes) return unreadable(in);
  const auto header = readImageHeaderInfo(*bytes);
  // Turns an oversized image away before the costly decode. Without a readable header the decode
  // still goes ahead, and its own tooLarge flag is the second check.
  if (header && exceedsPixelLimit(header->width, header->height)) return kExitTooLarge;
  DecodeResult decoded = decodeWithWorkerChain(*bytes);
  if (decoded.tooLarge) return kExitTooLarge;
  if (!decoded.image) return unreadable(in);
  // Must precede the encoding, which is given only the pixels and so cannot carry a separate
  // orientation along.
  bakeOrientation(*decoded.image);
  // The fixed name picks the output format, so it does not depend on how the user spelled OUT.
  const auto png = encodeForFileName(decoded.image->pixels, "out.png", std::nullopt);
  if (!png || !writeWhole(out, *png)) return unreadable(out);
  return 0;
}

int size(const char* in) {
  const auto bytes = readWhole(in);
  // A file that cannot be read and one without a readable size both end as nullopt, and so with
  // the same status.
  const auto displayed = bytes ? readImageSize(*bytes) : std::nullopt;
  if (!displayed) return unreadable(in);
  printJson({{"width", displayed->width}, {"height", displayed->height}});
  return 0;
}

int edit(int argc, char** argv) {
  // argv: edit KIND [numbers…] IN OUT
  const std::string_view kind = argv[2];
  const auto transform = transformNamed(kind);
  const int numbers = kind == "crop" ? 4 : kind == "resize" ? 2 : 0;
  // An unknown kind has neither a transform nor numbers. Otherwise the count must match exactly:
  // "edit crop X Y W H IN OUT" plus the program name is 9, which is 5 + 4, and a rotation needs 5.
  if ((!transform && numbers == 0) || argc != 5 + numbers) return usage();
  int values[4] = {0, 0, 0, 0};
  for (int i = 0; i < numbers; ++i) {
    const auto value = number(argv[3 + i]);
    if (!value) return usage();
    values[i] = *value;
  }
  // IN and OUT follow the numbers: argv[3] and argv[4] for a flip, argv[5] and argv[6] for a
  // resize.
  const char* in = argv[3 + numbers];
  const char* out = argv[4 + numbers];
  const auto bytes = readWhole(in);
  if (!bytes) return unreadable(in);
  const char* slash = std::strrchr(in, '/');
  // Only the last path part is passed on: "a/b.jpg" gives "b.jpg", and a path without a slash is
  // used whole.
  const std::string fileName = slash ? slash + 1 : in;
  std::optional<MediaTransformResult> result;
  try {
    if (transform)
      result = transformImageBytesNow(*bytes, *transform, std::nullopt, fileName);
    else if (kind == "crop")
      result = cropImageBytesNow(*bytes, std::nullopt, fileName, values[0], values[1], values[2], values[3]);
    else
      result = resizeImageBytesNow(*bytes, std::nullopt, fileName, values[0], values[1]);
  } catch (const MediaTooLargeException&) {
    std::fprintf(stderr, "lumarex-media: %s is over the pixel limit\n", in);
    return kExitTooLarge;
  }
  // Checked before OUT is opened, since opening truncates it; an edit that fails leaves an
  // existing OUT as it was.
  if (!result) return unreadable(in);
  if (!writeWhole(out, result->bytes)) return unreadable(out);
  nlohmann::ordered_json json;
  json["method"] = result->method == MediaTransformMethod::losslessHeader ? "losslessHeader" : "reencoded";
  // Only reported, or null when there is none; the bytes have gone to OUT under the name the user
  // gave.
  json["newFileName"] = result->newFileName ? nlohmann::ordered_json(*result->newFileName) : nullptr;
  printJson(json);
  return 0;
}

}  // namespace

bool isImageCommand(const char* name) {
  const std::string_view command = name;
  return command == "decode" || command == "size" || command == "edit";
}

// Reads argv[1] unchecked, so the caller must make sure that argc is at least 2.
int runImageCommand(int argc, char** argv) {
  const std::string_view command = argv[1];
  if (command == "decode" && argc == 4) return decode(argv[2], argv[3]);
  if (command == "size" && argc == 3) return size(argv[2]);
  if (command == "edit" && argc >= 5) return edit(argc, argv);
  return usage();
}

}  // namespace lumarex::tools
