#pragma once

#include <cstdint>

#include "core/task.hpp"

namespace lumarex {

class AlbumsProvider;

// How many media files exist only on this device. Nothing is synced yet, so
// that is every media file of the library. Never fails: 0 when the library
// cannot be read.
Task<std::int64_t> countLocalOnlyMedia(AlbumsProvider& albums);

}  // namespace lumarex
