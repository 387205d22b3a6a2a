#pragma once

#include <string_view>

namespace lumarex {

// The sync scan's own rule for a file name: true when a scan of album
// folders would list a file of this name. The name is one path segment of
// valid UTF-8 and at most 255 bytes, does not begin with ".", and has an
// extension whose media kind and MIME type are both known (any case).
// Names the scan would never list are refused before a file is written
// under them, so that a written file is always found again.
bool scanWouldList(std::string_view fileName);

}  // namespace lumarex
