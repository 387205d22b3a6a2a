#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace lumarex {

// An album id inside a preference key: every UTF-8 byte is written as "%"
// and two upper-case hex digits, except A-Z a-z 0-9 and - _ . ! ~ * ' ( ).
std::string encodeAlbumIdForKey(std::string_view albumId);

class InvalidKeyEncoding : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The reverse: "%XX" sequences become bytes, which must form UTF-8; "+"
// stays "+". A "%" without two hex digits, a raw byte above 127 or bytes
// that are not UTF-8 throw InvalidKeyEncoding.
std::string decodeAlbumIdFromKey(std::string_view encoded);

}  // namespace lumarex
