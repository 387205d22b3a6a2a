#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "storage/box_store/box_value.hpp"

// The frame layout of a box data file (all integers little-endian):
//   u32 length of the whole frame | key | value (empty for a deletion) | u32 CRC-32
// The checksum covers everything before it.
namespace lumarex::boxcodec {

inline constexpr std::size_t kFrameOverhead = 8;  // length field + checksum
inline constexpr std::size_t kMaxTextKeyBytes = 255;

std::uint32_t crc32(std::string_view bytes);

// Appends one frame to `out`. Throws BoxKeyError / BoxValueError, leaving
// `out` as it was, for a key or value that could not be read back.
void appendFrame(std::string& out, const BoxKey& key, const std::optional<BoxValue>& value);

// Checks that a key can be stored; throws BoxKeyError otherwise.
void checkKey(const BoxKey& key);

struct DecodedFrame {
  BoxKey key;
  std::optional<BoxValue> value;  // empty: a deletion
};

// Decodes a frame whose length and checksum were already found good; throws
// BoxFormatError naming the cause when its contents cannot be decoded.
DecodedFrame decodeFrame(std::string_view frame);

// Checks a frame as decodeFrame would, throwing the same BoxFormatError,
// without building the key or the value.
void checkFrame(std::string_view frame);

// The value of a frame that passed checkFrame (or that appendFrame made);
// empty for a deletion.
std::optional<BoxValue> decodeFrameValue(std::string_view frame);

// The key of a frame that passed checkFrame, pointing into the frame.
struct FrameKey {
  bool isText = false;
  std::uint32_t number = 0;
  std::string_view text;
};
FrameKey frameKey(std::string_view frame);

// Whether a frame that passed checkFrame deletes its key.
bool isDeletionFrame(std::string_view frame);

bool isValidUtf8(std::string_view text);

}  // namespace lumarex::boxcodec
