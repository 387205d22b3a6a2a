/*
 * Checks the binary message format in both directions. Single values go through encode and decode,
 * method calls and reply envelopes through the method codec, whose messages hold values in the
 * same layout. hexOf and bytesOf turn bytes into spaced hex and back, so the expected layouts
 * stand in the tests as text. Round trips alone would accept a mistake made alike on both sides,
 * which is why fixed byte strings are compared too.
 */
#include "engine/standard_codec.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/value_text.hpp"

namespace lumarex::engine {
namespace {

std::string hexOf(const Bytes& bytes) {
  std::string out;
  char two[3];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    if (i) out += ' ';
    out += two;
  }
  return out;
}

// Steps three characters at a time, a pair and its space. The condition i + 1 < size still takes
// the last pair, which has no space after it, and gives no bytes for an empty string.
Bytes bytesOf(const std::string& hex) {
  Bytes out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 3) out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

const StandardMessageCodec& codec = StandardMessageCodec::instance();
const StandardMethodCodec& methods = StandardMethodCodec::instance();

struct SizeCase {
  std::size_t length;
  std::string header;
};

TEST(StandardCodecTest, SizesUseOneThreeOrFiveBytes) {
  for (const auto& c : {SizeCase{0, "07 00"}, SizeCase{253, "07 fd"}, SizeCase{254, "07 fe fe 00"},
                        SizeCase{65535, "07 fe ff ff"}, SizeCase{65536, "07 ff 00 00 01 00"}}) {
    SCOPED_TRACE(c.length);
    Value text(std::string(c.length, 'x'));
    Bytes bytes = codec.encode(text);
    // Every header byte takes three characters except the last, which has no space: "07 fe fe 00"
    // is 11 long, and (11 + 1) / 3 = 4.
    std::size_t headerSize = (c.header.size() + 1) / 3;
    ASSERT_EQ(bytes.size(), headerSize + c.length);
    EXPECT_EQ(hexOf(Bytes(bytes.begin(), bytes.begin() + headerSize)), c.header);
    EXPECT_EQ(codec.decode(bytes), text);
  }
}

TEST(StandardCodecTest, ListSizesCrossTheSameBoundaries) {
  for (std::size_t count : {253u, 254u, 65535u, 65536u}) {
    SCOPED_TRACE(count);
    Value list(ValueList(count, Value(true)));
    Bytes bytes = codec.encode(list);
    // true is a lone type byte, so the elements add count bytes. For 254 that is 1 for the list
    // type, 3 for the size and 254 elements, 258 in all.
    EXPECT_EQ(bytes.size(), 1 + (count < 254 ? 1 : count <= 65535 ? 3 : 5) + count);
    EXPECT_EQ(codec.decode(bytes), list);
  }
}

TEST(StandardCodecTest, FloatsAlignAfterMethodNamesOfEveryLength) {
  for (std::size_t length = 1; length <= 17; ++length) {
    SCOPED_TRACE(length);
    MethodCall call{std::string(length, 'm'), Value::list({Value(0.25), Value(std::vector<double>{1.0, 2.0})})};
    Bytes bytes = methods.encodeMethodCall(call);
    // Name: type, size, letters; then the list header and the double's type.
    std::size_t typeAt = 2 + length + 2;
    ASSERT_EQ(bytes[typeAt], 6);
    // Rounds the offset after the type byte up to a multiple of 8, counted from the start of the
    // message. Length 1 puts the type at 5 and the value at 8, with two padding bytes; length 4
    // puts them at 8 and 16, with seven.
    std::size_t valueAt = (typeAt + 1 + 7) / 8 * 8;
    for (std::size_t i = typeAt + 1; i < valueAt; ++i) EXPECT_EQ(bytes[i], 0) << "padding at " << i;
    double read;
    std::memcpy(&read, bytes.data() + valueAt, 8);
    EXPECT_EQ(read, 0.25);
    MethodCall back = methods.decodeMethodCall(bytes);
    EXPECT_EQ(back.method, call.method);
    EXPECT_EQ(back.arguments, call.arguments);
  }
}

TEST(StandardCodecTest, GoldenMethodCallAndEnvelopes) {
  EXPECT_EQ(hexOf(methods.encodeMethodCall({"a", Value(1.5)})), "07 01 61 06 00 00 00 00 00 00 00 00 00 00 f8 3f");
  EXPECT_EQ(hexOf(methods.encodeMethodCall({"getState", Value()})), "07 08 67 65 74 53 74 61 74 65 00");
  // The status byte counts towards the alignment: the type stands at offset 1, so six zero bytes
  // come before the value at 8.
  EXPECT_EQ(hexOf(methods.encodeSuccessEnvelope(Value(1.5))), "00 06 00 00 00 00 00 00 00 00 00 00 00 00 f8 3f");
  EXPECT_EQ(hexOf(methods.encodeErrorEnvelope("E", std::string("mm"), Value())), "01 07 01 45 07 02 6d 6d 00");
}

TEST(StandardCodecTest, DecodesEnvelopes) {
  MethodResult ok = methods.decodeEnvelope(bytesOf("00 03 07 00 00 00"));
  ASSERT_TRUE(ok.isSuccess());
  EXPECT_EQ(ok.value, Value(7));

  // Code, message, details and stack trace follow the status byte. The null message has to come
  // back as an empty optional, not as an empty string.
  MethodResult error = methods.decodeEnvelope(bytesOf("01 07 01 45 00 03 02 00 00 00 07 01 74"));
  ASSERT_TRUE(error.isError());
  EXPECT_EQ(error.errorCode, "E");
  EXPECT_FALSE(error.errorMessage.has_value());
  EXPECT_EQ(error.errorDetails, Value(2));
  EXPECT_EQ(error.stackTrace, std::optional<std::string>("t"));

  EXPECT_TRUE(methods.decodeEnvelope(Bytes{}).isNotImplemented());
  EXPECT_TRUE(methods.encodeResult(MethodResult::notImplemented()).empty());
}

TEST(StandardCodecTest, RejectsMalformedBytes) {
  const char* cases[] = {
      "00 00",                    // bytes after the value
      "07 05 61",                 // string past the end
      "05",                       // unknown type
      "03 01 00",                 // short int32
      "0c ff ff ff ff 7f",        // list count far beyond the message
      "0d 01 07 01 61",           // map entry without a value
      "09 02 00 00 01 00 00 00",  // typed list past the end
      "06 00 00",                 // double past the end of its padding
  };
  for (const char* hex : cases) {
    SCOPED_TRACE(hex);
    EXPECT_THROW(codec.decode(bytesOf(hex)), CodecError);
  }
  // Besides surplus bytes, the method codec refuses a method name or error code that is not a
  // string, and the status byte 02.
  EXPECT_THROW(methods.decodeMethodCall(bytesOf("07 01 61 00 00")), CodecError);
  EXPECT_THROW(methods.decodeMethodCall(bytesOf("03 01 00 00 00 00")), CodecError);
  EXPECT_THROW(methods.decodeEnvelope(bytesOf("00 00 00")), CodecError);
  EXPECT_THROW(methods.decodeEnvelope(bytesOf("02 00")), CodecError);
  EXPECT_THROW(methods.decodeEnvelope(bytesOf("01 03 01 00 00 00 00 00")), CodecError);
  EXPECT_THROW(methods.decodeEnvelope(bytesOf("01 07 01 45 00 00 00 00 00")), CodecError);
}

TEST(StandardCodecTest, MapsKeepTheirOrderAndNest) {
  Value map = Value::map({{"b", 1}, {"a", Value::map({{"z", Value()}, {"y", true}})}, {Value(3), "k"}});
  Bytes bytes = codec.encode(map);
  EXPECT_EQ(hexOf(bytes),
            "0d 03 07 01 62 03 01 00 00 00 07 01 61 0d 02 07 01 7a 00 07 01 79 01 03 03 00 00 00 07 01 6b");
  Value back = codec.decode(bytes);
  EXPECT_EQ(back, map);
  // Equality looks at the order of entries too, so the same pairs with a and b swapped make a
  // different map.
  EXPECT_NE(back, Value::map({{"a", Value::map({{"z", Value()}, {"y", true}})}, {"b", 1}, {Value(3), "k"}}));
}

TEST(StandardCodecTest, HostileNestingIsRejectedNotCrashed) {
  Bytes deep(100000, 12);
  // The bytes alternate 0c 01, a list of one element, which nests 50000 lists in 100000 bytes. The
  // decoder has to answer with CodecError; running out of stack would end the whole test process.
  for (std::size_t i = 1; i < deep.size(); i += 2) deep[i] = 1;
  EXPECT_THROW(codec.decode(deep), CodecError);
}

}  // namespace
}  // namespace lumarex::engine
