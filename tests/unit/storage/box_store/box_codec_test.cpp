/*
 * Pins the byte layout of a box frame: a little-endian length that counts the whole frame, the
 * key, an optional value, and a CRC-32 over everything before it. Some cases compare encoded
 * frames with literal bytes, some decode what was just encoded, and others build frames by hand to
 * reach contents the encoder is not asked for. Hand-built frames need a right length and checksum,
 * set in that order, before their contents can be tested. The remaining cases fix the order of
 * keys.
 */
#include "storage/box_store/box_codec.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/utf16.hpp"
#include "storage/box_store/box_errors.hpp"

namespace lumarex {
namespace {

// A missing value differs from a null one: std::nullopt ends the frame after the key, while
// BoxValue() writes a value part of one kind byte, 0.
std::string frameOf(const BoxKey& key, const std::optional<BoxValue>& value) {
  std::string out;
  boxcodec::appendFrame(out, key, value);
  return out;
}

// The value part of a frame: after the length and the key, before the checksum.
std::string valueBytes(const std::string& frame, std::size_t keyBytes) {
  // The 8 is the length plus the checksum, four bytes each, and keyBytes includes the key's own
  // kind and length bytes. For the 13-byte frame of "a" and true, keyBytes is 3, so two bytes are
  // taken from offset 7: {3, 1}.
  return frame.substr(4 + keyBytes, frame.size() - 8 - keyBytes);
}

// Taking int lets callers write values above 127, such as 0xF0, without a narrowing error in the
// braces.
std::string bytes(std::initializer_list<int> list) {
  std::string out;
  for (int b : list) out.push_back(static_cast<char>(b));
  return out;
}

TEST(BoxCodec, FrameLayoutAndChecksum) {
  const auto frame = frameOf(std::string("a"), BoxValue(true));
  ASSERT_EQ(frame.size(), 13u);
  // In order: length 13, key kind 1 (text), text length 1, the letter, value kind 3 (boolean),
  // true. The length includes the four checksum bytes that follow.
  EXPECT_EQ(frame.substr(0, 9), bytes({13, 0, 0, 0, 1, 1, 'a', 3, 1}));
  const auto crc = boxcodec::crc32(frame.substr(0, 9));
  EXPECT_EQ(frame.substr(9),
            bytes({int(crc & 0xFF), int((crc >> 8) & 0xFF), int((crc >> 16) & 0xFF), int((crc >> 24) & 0xFF)}));
  // The zlib / PNG checksum.
  EXPECT_EQ(boxcodec::crc32("123456789"), 0xCBF43926u);

  // Key kind 0 is followed by the four integer bytes, lowest first. With no value, 4 + 5 + 4 again
  // makes 13.
  const auto integerKey = frameOf(std::uint32_t{0x01020304}, std::nullopt);
  EXPECT_EQ(integerKey.substr(0, 9), bytes({13, 0, 0, 0, 0, 4, 3, 2, 1}));
}

TEST(BoxCodec, KindsChosenByDeclaredType) {
  struct Case {
    const char* name;
    BoxValue value;
    std::string expected;
  };
  // The kind byte follows the C++ type, not the contents. An empty BoxTextList stays kind 9, while
  // a plain list holding only texts is kind 10. Integer 1 and real 1.0 share the same eight bytes,
  // and only kinds 1 and 2 tell them apart. A big integer has a one-byte length, unlike the four
  // bytes of text.
  const std::vector<Case> cases = {
      {"null", BoxValue(), bytes({0})},
      {"empty text", BoxValue(std::string()), bytes({4, 0, 0, 0, 0})},
      {"empty declared text list", BoxValue(BoxTextList{}), bytes({9, 0, 0, 0, 0})},
      {"texts in a plain list", BoxValue(BoxList{{BoxValue("x")}}), bytes({10, 1, 0, 0, 0, 4, 1, 0, 0, 0, 'x'})},
      {"integer as a real", BoxValue(1), bytes({1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
      {"real", BoxValue(1.0), bytes({2, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
      {"false", BoxValue(false), bytes({3, 0})},
      {"bytes", BoxValue(BoxBytes{{7, 8}}), bytes({5, 2, 0, 0, 0, 7, 8})},
      {"booleans", BoxValue(BoxBoolList{{true, false}}), bytes({8, 2, 0, 0, 0, 1, 0})},
      {"big integer", BoxValue(BoxBigInt{"-12"}), bytes({17, 3, '-', '1', '2'})},
      {"date-time", BoxValue(BoxDateTime{0, true}), bytes({18, 0, 0, 0, 0, 0, 0, 0, 0, 1})},
  };
  for (const auto& c : cases) {
    const auto frame = frameOf(std::string("k"), c.value);
    EXPECT_EQ(valueBytes(frame, 3), c.expected) << c.name;
    EXPECT_EQ(boxcodec::decodeFrame(frame).value, c.value) << c.name;
  }
}

TEST(BoxCodec, EveryKindRoundTrips) {
  // The keys are unsorted and of mixed kinds, so a codec that sorted them would be caught by the
  // order check below.
  BoxMap nested;
  nested.entries.emplace_back(BoxValue("zeta"), BoxValue(1));
  nested.entries.emplace_back(BoxValue("alpha"), BoxValue(BoxList{{BoxValue("a"), BoxValue(), BoxValue(2.5)}}));
  nested.entries.emplace_back(BoxValue("mid"), BoxValue());
  nested.entries.emplace_back(BoxValue(7), BoxValue(BoxMap{{{BoxValue("deep"), BoxValue(true)}}}));
  // The values cross the usual size limits: two- and four-byte UTF-8, a list integer above 32
  // bits, and a big integer above 64 bits that travels as decimal text.
  const std::vector<BoxValue> values = {
      BoxValue(std::int64_t{-42}),
      BoxValue(3.25),
      BoxValue(std::string("h\xC3\xA9llo \xF0\x9F\x98\x80")),
      BoxValue(BoxIntList{{1, -2, 1LL << 40}}),
      BoxValue(BoxRealList{{0.5, -1e300}}),
      BoxValue(BoxTextList{{"", "two"}}),
      BoxValue(nested),
      BoxValue(BoxObjectRefs{"albums", {BoxKey(std::uint32_t{3}), BoxKey(std::string("k"))}}),
      // Text keys take as little as two bytes each.
      BoxValue(BoxObjectRefs{"x", {BoxKey(std::string("a")), BoxKey(std::string("b")), BoxKey(std::string("c"))}}),
      BoxValue(BoxObjectRefs{"", {BoxKey(std::string("")), BoxKey(std::string(""))}}),
      BoxValue(BoxDateTime{1700000000123, false}),
      BoxValue(BoxBigInt{"123456789012345678901234567890"}),
  };
  for (const auto& value : values) {
    const auto decoded = boxcodec::decodeFrame(frameOf(std::string("key"), value));
    ASSERT_TRUE(decoded.value.has_value());
    EXPECT_EQ(*decoded.value, value);
  }
  // The map keeps its iteration order.
  const auto decodedMap = boxcodec::decodeFrame(frameOf(std::string("m"), BoxValue(nested)));
  const auto* map = decodedMap.value->getIf<BoxMap>();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(*map->entries[0].first.getIf<std::string>(), "zeta");
  EXPECT_EQ(*map->entries[1].first.getIf<std::string>(), "alpha");
}

TEST(BoxCodec, IntegersTravelAsRealsAndLosePrecisionBeyondTwoToThe53) {
  // 9007199254740993 lies halfway between two doubles, and the tie goes to the even one,
  // 9007199254740992, hence big - 1.
  const std::int64_t big = (std::int64_t{1} << 53) + 1;
  const auto decoded = boxcodec::decodeFrame(frameOf(std::string("n"), BoxValue(big))).value;
  EXPECT_EQ(*decoded->getIf<std::int64_t>(), big - 1);
}

TEST(BoxCodec, ReadsTheLocalDateTimeKind) {
  // Kind 16 holds a double and no flag byte: the 1.0 here reads back as 1 with the flag false. The
  // four leading zeros keep room for the length.
  std::string frame = bytes({0, 0, 0, 0, 1, 1, 'd', 16, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F});
  // Adds the four checksum bytes still to come. It must be set before the checksum is taken, which
  // covers the length too; one byte is enough for so short a frame.
  frame[0] = static_cast<char>(frame.size() + 4);
  const auto crc = boxcodec::crc32(frame);
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  EXPECT_EQ(boxcodec::decodeFrame(frame).value, BoxValue(BoxDateTime{1, false}));
}

TEST(BoxCodec, BytesAfterTheValueAreSkipped) {
  // The two extra bytes are counted in the length (11 + 4 = 15) and in the checksum, so the frame
  // is well formed and only its value ends early.
  std::string frame = bytes({0, 0, 0, 0, 1, 1, 'k', 3, 1, 0x55, 0x66});
  frame[0] = static_cast<char>(frame.size() + 4);
  const auto crc = boxcodec::crc32(frame);
  for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
  EXPECT_EQ(boxcodec::decodeFrame(frame).value, BoxValue(true));
}

TEST(BoxCodec, RefusesWhatCouldNotBeReadBack) {
  // Existing contents in the buffer show whether a refused append leaves part of a frame behind.
  std::string out = "keep";
  // A text key's length is stored in one byte, so 255 bytes fit and 256 do not.
  EXPECT_THROW(boxcodec::appendFrame(out, std::string(256, 'k'), BoxValue(1)), BoxKeyError);
  EXPECT_NO_THROW(boxcodec::appendFrame(out, std::string(255, 'k'), BoxValue(1)));
  // The append that succeeded has grown the buffer, so it is reset before the refusals checked at
  // the end.
  out = "keep";
  EXPECT_THROW(boxcodec::appendFrame(out, std::string("\xFF"), BoxValue(1)), BoxKeyError);
  EXPECT_THROW(boxcodec::appendFrame(out, std::string("k"), BoxValue(std::string("\xC3"))), BoxValueError);
  EXPECT_THROW(boxcodec::appendFrame(out, std::string("k"), BoxValue(BoxBigInt{"12a"})), BoxValueError);
  // The second text is an encoded lone surrogate, which is not valid UTF-8. It comes after a good
  // element, so the refusal may not leave that one in the buffer.
  EXPECT_THROW(boxcodec::appendFrame(out, std::string("k"), BoxValue(BoxTextList{{"ok", "\xED\xA0\x80"}})),
               BoxValueError);
  EXPECT_EQ(out, "keep");
}

TEST(BoxCodec, UndecodableContentsNameTheCause) {
  // Wraps a body in a right length and checksum, so that decoding fails on the contents and not on
  // the frame. A body of 5 bytes gives length 13.
  auto seal = [](std::string body) {
    const auto length = body.size() + 8;
    std::string frame = bytes({int(length & 0xFF), int(length >> 8), 0, 0}) + body;
    const auto crc = boxcodec::crc32(frame);
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>((crc >> (8 * i)) & 0xFF));
    return frame;
  };
  struct Case {
    std::string body;
    std::string cause;
  };
  // The lengths and counts promise more than follows: a text of 9 bytes with one present, or a
  // list of 2147483647 elements with none.
  const std::vector<Case> cases = {
      {bytes({2, 0, 0, 0, 0}), "key kind 2"},
      {bytes({1, 1, 'k', 13}), "value kind 13"},
      {bytes({1, 1, 'k', 4, 9, 0, 0, 0, 'a'}), "runs past"},
      {bytes({1, 1, 'k', 9, 0xFF, 0xFF, 0xFF, 0x7F}), "runs past"},
      {bytes({1, 1, 'k', 4, 1, 0, 0, 0, 0xC0}), "UTF-8"},
      {bytes({1, 5, 'k'}), "runs past"},
      {bytes({1, 1, 'k', 12, 3, 0, 0, 0, 0, 1, 0}), "runs past"},
  };
  for (const auto& c : cases) {
    try {
      boxcodec::decodeFrame(seal(c.body));
      ADD_FAILURE() << c.cause;
    } catch (const BoxFormatError& e) {
      // Only a fragment is matched, so the message may say more than the cause.
      EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
    }
  }
}

TEST(BoxCodec, KeyOrderIsIntegersThenUtf16CodeUnits) {
  const std::string emoji = "\xF0\x9F\x98\x80";   // U+1F600, a surrogate pair in UTF-16
  const std::string privateUse = "\xEE\x80\x80";  // U+E000
  const std::string lastBmp = "\xEF\xBF\xBF";     // U+FFFF
  // An integer key sorts before even the empty text.
  EXPECT_TRUE(boxKeyLess(std::uint32_t{99}, std::string("")));
  // Integers compare by number; as text, "10" would come before "2".
  EXPECT_TRUE(boxKeyLess(std::uint32_t{2}, std::uint32_t{10}));
  // Byte order would give the opposite: the emoji starts with F0 and U+E000 with EE. In UTF-16 the
  // emoji starts with the unit D83D, which is below E000.
  EXPECT_TRUE(boxKeyLess(emoji, privateUse));
  EXPECT_TRUE(boxKeyLess(emoji, lastBmp));
  EXPECT_FALSE(boxKeyLess(privateUse, emoji));
  EXPECT_TRUE(boxKeyLess(std::string("\xED\x9F\xBF"), emoji));  // U+D7FF still before the pair
  EXPECT_TRUE(boxKeyLess(std::string("B"), std::string("a")));
}

}  // namespace
}  // namespace lumarex

namespace lumarex {
namespace {

// The key order agrees with a plain UTF-16 code unit comparison on texts that
// mix every UTF-8 length, including the ranges where the two orders part.
TEST(BoxCodec, KeyOrderAgreesWithUtf16ComparisonEverywhere) {
  // Includes both ends of the surrogate-pair range, U+10000 and U+10FFFF, and the neighbours of
  // the surrogates, U+D7FF and U+E000. The empty piece yields shorter texts that are prefixes of
  // others, and duplicates.
  const std::vector<std::string> pieces = {"a",
                                           "Z",
                                           "\xC3\xA9",
                                           "\xED\x9F\xBF",
                                           "\xEE\x80\x80",
                                           "\xEF\xBF\xBF",
                                           "\xEF\xBC\xA1",
                                           "\xF0\x90\x80\x80",
                                           "\xF0\x9F\x98\x80",
                                           "\xF4\x8F\xBF\xBF",
                                           "\xE4\xB8\xAD",
                                           ""};
  std::vector<std::string> texts;
  // 12 x 12 x 3 gives 432 texts. The shared first pieces move the deciding difference to later
  // characters.
  for (const auto& a : pieces)
    for (const auto& b : pieces)
      for (const auto& c : {std::string(), std::string("x"), std::string("\xEE\x80\x81")}) texts.push_back(a + b + c);
  for (const auto& x : texts) {
    for (const auto& y : texts) {
      // Only the sign matters. Equal texts compare as 0, so neither may be less than the other.
      const int expected = utf16::compare(x, y);
      EXPECT_EQ(boxKeyLess(x, y), expected < 0) << x << " / " << y;
    }
  }
}

}  // namespace
}  // namespace lumarex
