#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lumarex {

// The storage root as the transport addresses it: the configured address
// trimmed of white space, ending in exactly the one "/" it has or is given.
std::string webDavBaseUrl(std::string_view configured);

// One key segment percent-encoded as a URI component: ASCII letters, digits
// and - _ . ! ~ * ' ( ) stay, every other byte of its UTF-8 (the space
// included) becomes %XX.
std::string webDavEncodeSegment(std::string_view segment);

// The key's non-empty segments, each encoded, in order.
std::vector<std::string> webDavEncodedSegments(std::string_view key);

// The encoded segments joined by "/": the key's path below the root.
std::string webDavEncodedPath(std::string_view key);

// The value of the "authorization" header: "Basic " and the Base64 of the
// UTF-8 bytes "user:password".
std::string webDavBasicAuthorization(std::string_view user, std::string_view password);

}  // namespace lumarex
