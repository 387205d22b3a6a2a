/*
 * Runs external programs to convert HEIF pictures and to grab a video frame. Conversion is split
 * in two: buildConversionCommands lists the candidates in order, and runConversionCommand looks up
 * and runs one of them, so a caller can stop at the first success. The frame grab tries ffmpeg up
 * to twice by itself. An exit status alone is not trusted: a run counts when it also leaves a
 * non-empty regular file, and failed runs have their output deleted.
 */
#include "media/thumbnails/external_converters.hpp"

#include <sys/stat.h>

#include "core/programs.hpp"
#include "media/metadata/container_sniffing.hpp"
#include "media/thumbnails/thumbnail_cache_files.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;

std::string absolutePathOf(const fs::path& path) {
  std::error_code error;
  fs::path out = fs::absolute(path, error);
  // An absolute path starts with a slash, so a file name beginning with "-" cannot be taken for an
  // option. If it cannot be made absolute, the path is used as given.
  return (error ? path : out).lexically_normal().string();
}

bool nonEmptyFile(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

std::optional<std::string> located(const std::string& program, const ExternalProgramOptions& options) {
  auto found =
      programs::find(program, options.searchPath ? std::optional<std::string_view>(*options.searchPath) : std::nullopt);
  if (!found) return std::nullopt;
  return found->string();
}

// `nothing` means another try from the start of the video may help; `stop` means it would fail the
// same way or use up the time limit again.
enum class GrabOutcome { written, nothing, stop };

GrabOutcome grabOnce(const std::string& ffmpeg, bool seek, int side, const std::string& output,
                     const std::string& source, std::chrono::milliseconds limit) {
  // The whitelists keep ffmpeg to local files and to real media containers, leaving out playlist
  // formats that refer to further files.
  std::vector<std::string> argv{ffmpeg,
                                "-y",
                                "-nostdin",
                                "-loglevel",
                                "error",
                                "-protocol_whitelist",
                                "file",
                                "-format_whitelist",
                                "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm,avi,mpegts,flv,asf,mpeg"};
  // Placed before -i, the seek applies to the input, so ffmpeg jumps there instead of decoding
  // everything up to that point.
  if (seek) argv.insert(argv.end(), {"-ss", "00:00:01"});
  const std::string n = std::to_string(side);
  // The "file:" prefix keeps a colon in a name from being read as a protocol. The scale fits the
  // frame into a square: with side 256, a 1920x1080 frame becomes 256x144.
  argv.insert(argv.end(), {"-i", "file:" + source, "-an", "-sn", "-dn", "-frames:v", "1", "-vf",
                           "scale=" + n + ":" + n + ":force_original_aspect_ratio=decrease", "file:" + output});
  const auto result = programs::run({.argv = std::move(argv), .deadline = limit, .maxOutputBytes = 1 << 20});
  using Outcome = programs::Result::Outcome;
  if (result.outcome == Outcome::timedOut || result.outcome == Outcome::notFound ||
      result.outcome == Outcome::failedToStart)
    return GrabOutcome::stop;
  // ffmpeg can exit with success without having written a frame, for example after a seek past the
  // end, hence the look at the file.
  if (result.succeeded() && nonEmptyFile(output)) return GrabOutcome::written;
  return GrabOutcome::nothing;
}

}  // namespace

std::vector<ImageConversionCommand> buildConversionCommands(const fs::path& source, const fs::path& output,
                                                            const ExternalProgramOptions& options) {
  const std::string s = absolutePathOf(source);
  const std::string o = absolutePathOf(output);
  std::vector<ImageConversionCommand> commands;
  commands.push_back({"heif-convert", {s, o}});
  // ImageMagick reads square brackets in a file name as a selection of frames or a size, so such
  // paths skip this converter.
  if (s.find('[') == std::string::npos) {
    // Debian 12 ships ImageMagick 6, whose program is "convert".
    const std::string magick = located("magick", options) || !located("convert", options) ? "magick" : "convert";
    commands.push_back({magick, {"heic:" + s, "-auto-orient", o}});
  }
  // HEIF shares its box structure with QuickTime files, so the mov reader is named outright
  // instead of being left to detection.
  commands.push_back({"ffmpeg",
                      {"-y", "-loglevel", "error", "-protocol_whitelist", "file", "-f", "mov", "-i", "file:" + s,
                       "-frames:v", "1", "file:" + o}});
  return commands;
}

bool runConversionCommand(const ImageConversionCommand& command, const fs::path& output,
                          const ExternalProgramOptions& options) {
  auto program = located(command.program, options);
  if (!program) return false;
  std::vector<std::string> argv{*program};
  argv.insert(argv.end(), command.arguments.begin(), command.arguments.end());
  const auto result =
      programs::run({.argv = std::move(argv), .deadline = options.converterLimit, .maxOutputBytes = 1 << 20});
  if (result.succeeded() && nonEmptyFile(output)) return true;
  // Removes what a failed run left, so that the next converter starts without a file in its way.
  deleteQuietly(output);
  return false;
}

// `output` comes before `source` here, the reverse of buildConversionCommands; both have the same
// type, so swapped arguments still compile.
std::optional<fs::path> extractVideoFrameWithFfmpeg(int longestSide, const fs::path& output, const fs::path& source,
                                                    const ExternalProgramOptions& options) {
  if (!metadata::sniffVideoContainer(source)) return std::nullopt;
  auto ffmpeg = located("ffmpeg", options);
  if (!ffmpeg) return std::nullopt;
  const std::string s = absolutePathOf(source);
  const std::string o = absolutePathOf(output);
  // A frame one second in is tried first; a clip shorter than that yields nothing and gets a
  // second run from its start. Each run has the full time limit, but a timeout ends the loop.
  for (bool seek : {true, false}) {
    switch (grabOnce(*ffmpeg, seek, longestSide, o, s, options.frameGrabLimit)) {
      case GrabOutcome::written:
        return output;
      case GrabOutcome::stop:
        deleteQuietly(output);
        return std::nullopt;
      case GrabOutcome::nothing:
        break;
    }
  }
  deleteQuietly(output);
  return std::nullopt;
}

}  // namespace lumarex
