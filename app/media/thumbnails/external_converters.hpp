#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The external programs that turn HEIF stills into JPEG and grab video
// frames. Programs start without a shell from an absolute-only PATH search,
// get absolute paths only, and are killed with their process group at
// their time limit. Blocking: run on the I/O lane.
namespace lumarex {

struct ExternalProgramOptions {
  // The PATH to search; the process's own when not given.
  std::optional<std::string> searchPath;
  std::chrono::milliseconds converterLimit = std::chrono::seconds(30);
  std::chrono::milliseconds frameGrabLimit = std::chrono::seconds(15);
};

struct ImageConversionCommand {
  std::string program;
  std::vector<std::string> arguments;
  bool operator==(const ImageConversionCommand&) const = default;
};

// heif-convert, then ImageMagick ("magick", or "convert" where only the
// older suite is installed), then ffmpeg. A source whose name holds "[" is
// not given to ImageMagick, which would read the bracket as a frame
// selector.
std::vector<ImageConversionCommand> buildConversionCommands(const std::filesystem::path& source,
                                                            const std::filesystem::path& output,
                                                            const ExternalProgramOptions& options = {});

// True when the program exited with 0 and left a non-empty output; the
// output is deleted otherwise.
bool runConversionCommand(const ImageConversionCommand& command, const std::filesystem::path& output,
                          const ExternalProgramOptions& options = {});

// One frame of the video, fitted into `longestSide` squared: first at one
// second, then from the start. A run past the time limit is killed and
// ends the grab. None when no frame was written.
std::optional<std::filesystem::path> extractVideoFrameWithFfmpeg(int longestSide, const std::filesystem::path& output,
                                                                 const std::filesystem::path& source,
                                                                 const ExternalProgramOptions& options = {});

}  // namespace lumarex
