/*
 * Builds the settings of a muted player without video output that may open only the file protocol.
 */
#include "media/video/hidden_player.hpp"

namespace lumarex {

MediaPlayerSettings hiddenPlayerSettings() {
  return MediaPlayerSettings{
      .videoOutput = "null",
      .title = "Lumarex thumbnail",
      .muted = true,
      .bufferSize = 4 * 1024 * 1024,
      .protocolWhitelist = {"file"},
      .logLevel = "error",
  };
}

}  // namespace lumarex
