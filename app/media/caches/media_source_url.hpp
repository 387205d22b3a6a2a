#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"

namespace lumarex {

// The address the video player opens for remote media: the URL itself (the
// desktop plays remote videos straight from their address); none when empty.
Task<std::optional<std::string>> resolvePlatformMediaSourceUrl(std::string url);

}  // namespace lumarex
