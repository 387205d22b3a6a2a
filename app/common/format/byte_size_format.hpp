#pragma once

#include <cstdint>
#include <string>

namespace lumarex {

// A byte count as the screens show it: "0 B", "1023 B", "1.5 KB", "118 MB";
// units of 1,024, up to "TB" and never past it. One decimal below 10 (not
// for bytes), dropped when the rounded value is whole.
std::string formatByteSize(std::int64_t bytes);

}  // namespace lumarex
