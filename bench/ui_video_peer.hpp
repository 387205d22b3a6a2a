#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/private_session.hpp"

// The `mpv` program as the video benchmark's peer: it plays a clip in a
// 1600 x 900 window of a private display, and its own counters are read
// over its JSON IPC socket at both ends of the measured window, so its
// figures stand beside ours for the same clip on the same machine.
namespace lumarex::bench {

// What the peer did over the window.
struct VideoPeerWindow {
  double cpuPerSecond = 0;
  double wallSeconds = 0;
  // How far its playback position moved.
  std::optional<double> playedSeconds;
  // Frames its video output dropped ("frame-drop-count") and its decoder
  // dropped ("decoder-frame-drop-count") within the window.
  std::optional<long long> outputDrops;
  std::optional<long long> decoderDrops;
};

// Plays `clip` with `output` (its video output options) on `session`'s
// display, looping; the window starts after `settle` and lasts `window`.
// None when the program did not start or ended early.
std::optional<VideoPeerWindow> runVideoPeer(const PrivateSession& session, const std::filesystem::path& clip,
                                            const std::vector<std::string>& output, std::chrono::seconds settle,
                                            std::chrono::seconds window);

// "drops=3+0 played=10.0 s" for a report line; "?" for what the peer did
// not say.
std::string describeDrops(const VideoPeerWindow& peer);

}  // namespace lumarex::bench
