#pragma once

#include <cstdint>
#include <string>

// Byte counts as the screens show them: units of 1,024 ("B", "KB", "MB",
// "GB", "TB", never past "TB"), one decimal below 10 for every unit above
// bytes, none from 10 up. The two forms differ only in a whole value below 10.
namespace lumarex {

// The listings' form, which drops a trailing ".0": "0 B", "1023 B", "1 KB",
// "1.5 KB", "118 MB".
std::string formatByteSize(std::int64_t bytes);

// The form of the media card's band, the viewer's top bar and the info
// dialog, which keeps the decimal: "1023 B", "1.0 KB", "1.5 KB", "12 MB".
std::string formatBytes(std::int64_t bytes);

}  // namespace lumarex
