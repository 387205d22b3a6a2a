#pragma once

#include <map>
#include <string>
#include <string_view>

namespace lumarex::metadata {

// The IPTC data sets of a JPEG's Photoshop APP13 resource blocks: label to
// the distinct values in reading order, joined by ", ". Values are UTF-8
// after a 1:90 UTF-8 marker, else UTF-8 when valid and Latin-1 otherwise.
// Anything but a JPEG gives no entries; a malformed structure ends the walk
// with what was read.
std::map<std::string, std::string> readIptcEntries(std::string_view bytes);

// The label of an IPTC data set ("Keywords" for 2:25, "Record 2:200").
std::string iptcLabel(int record, int dataSet);

}  // namespace lumarex::metadata
