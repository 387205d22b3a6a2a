/*
 * Converts Value trees to and from a tagged binary form, and builds method calls and reply
 * envelopes on top of it. Each value is a type byte followed by its payload, and lists and maps
 * nest by recursion. Writers append to a shared buffer while readers advance a shared position, so
 * several values can stand back to back. Padding is counted from the start of the whole message,
 * so both sides must work on the same full buffer. Malformed input ends in a CodecError.
 */
#include "engine/standard_codec.hpp"

#include <bit>
#include <cstring>
#include <limits>

// Numbers are copied as native bytes with no swapping in either direction.
static_assert(std::endian::native == std::endian::little, "the wire format is little-endian");

namespace lumarex::engine {

namespace {

// Type bytes on the wire, so existing numbers must not change. A byte without an entry, such as 5,
// is rejected on reading.
enum Type : std::uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kFloat64 = 6,
  kString = 7,
  kUint8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// Appends the bytes with no padding; a 16-bit 300 becomes 2C 01.
template <typename T>
void writeRaw(Bytes& out, T v) {
  std::uint8_t raw[sizeof(T)];
  std::memcpy(raw, &v, sizeof(T));
  out.insert(out.end(), raw, raw + sizeof(T));
}

// Uses one, three or five bytes. 253 is written as FD, 254 as FE FE 00, and 70000 as FF 70 11 01
// 00. The values 254 and 255 in the first byte are markers, so they cannot stand for a size
// themselves.
void writeSize(Bytes& out, std::size_t size) {
  if (size < 254) {
    out.push_back(static_cast<std::uint8_t>(size));
  } else if (size <= 0xffff) {
    out.push_back(254);
    writeRaw(out, static_cast<std::uint16_t>(size));
  } else {
    if (size > 0xffffffffu) throw CodecError("value too large for the message format");
    out.push_back(255);
    writeRaw(out, static_cast<std::uint32_t>(size));
  }
}

// Pads to a multiple of `alignment` from the start of `out`: at length 10 with alignment 8, six
// zeros are added.
void writeAlignment(Bytes& out, std::size_t alignment) {
  while (out.size() % alignment != 0) out.push_back(0);
}

// The size counts elements, not bytes. Two int32 items in an empty buffer give 09 02, two zeros of
// padding and eight bytes of data, twelve in all. An empty list is padded too, and the reader
// expects that.
template <typename T>
void writeTypedList(Bytes& out, std::uint8_t type, const std::vector<T>& items) {
  out.push_back(type);
  writeSize(out, items.size());
  writeAlignment(out, sizeof(T));
  for (T item : items) writeRaw(out, item);
}

// Borrows both the message and the caller's position, so the caller sees how far reading got.
// After an exception the position stays where reading stopped.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> message, std::size_t& position) : message_(message), pos_(position) {}

  void need(std::size_t count) const {
    // Compares by subtraction because `pos_ + count` could overflow; the first test keeps the
    // subtraction from wrapping.
    if (pos_ > message_.size() || message_.size() - pos_ < count) throw CodecError("message ends too early");
  }
  std::uint8_t byte() {
    need(1);
    return message_[pos_++];
  }
  template <typename T>
  T raw() {
    need(sizeof(T));
    T v;
    // Copied rather than read through a cast pointer, as integers may sit at unaligned offsets.
    std::memcpy(&v, message_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  // Mirrors writeSize, but longer forms than needed are accepted: FE 05 00 reads as 5.
  std::size_t size() {
    std::uint8_t first = byte();
    if (first < 254) return first;
    if (first == 254) return raw<std::uint16_t>();
    return raw<std::uint32_t>();
  }
  // Must skip exactly what writeAlignment added. The skipped bytes are not checked to be zero.
  void align(std::size_t alignment) {
    std::size_t mod = pos_ % alignment;
    if (mod != 0) {
      need(alignment - mod);
      pos_ += alignment - mod;
    }
  }
  template <typename T>
  std::vector<T> typedList() {
    std::size_t count = size();
    align(sizeof(T));
    // Checked before allocating, so a huge count cannot claim memory. Dividing avoids overflow in
    // `count * sizeof(T)`: with 20 bytes left, at most two 8-byte items pass.
    if (count > (message_.size() - std::min(pos_, message_.size())) / sizeof(T)) {
      throw CodecError("message ends too early");
    }
    std::vector<T> items(count);
    // An empty vector may have a null data pointer, which memcpy must not be given.
    if (count) std::memcpy(items.data(), message_.data() + pos_, count * sizeof(T));
    pos_ += count * sizeof(T);
    return items;
  }
  // The length is in bytes, and the bytes are taken as they are, with no check of their encoding.
  std::string string() {
    std::size_t length = size();
    need(length);
    std::string s(reinterpret_cast<const char*>(message_.data() + pos_), length);
    pos_ += length;
    return s;
  }
  std::size_t remaining() const { return message_.size() - pos_; }

 private:
  std::span<const std::uint8_t> message_;
  std::size_t& pos_;
};

// Guards against stack exhaustion from hostile nesting.
constexpr int kMaxDepth = 512;

// Reads one value and, for lists and maps, its children one level deeper. The outermost value has
// depth 0, so depth 512 is still read and 513 throws.
Value readValue(Reader& in, int depth) {
  if (depth > kMaxDepth) throw CodecError("values nested too deeply");
  std::uint8_t type = in.byte();
  switch (type) {
    case kNull:
      return Value();
    case kTrue:
      return Value(true);
    case kFalse:
      return Value(false);
    case kInt32:
      // Value has a single integer kind, so the narrow wire form is widened and the original width
      // is not kept.
      return Value(std::int64_t{in.raw<std::int32_t>()});
    case kInt64:
      return Value(in.raw<std::int64_t>());
    case kFloat64:
      // The padding comes after the type byte, as the writer puts it.
      in.align(8);
      return Value(in.raw<double>());
    case kString:
      return Value(in.string());
    case kUint8List:
      return Value(in.typedList<std::uint8_t>());
    case kInt32List:
      return Value(in.typedList<std::int32_t>());
    case kInt64List:
      return Value(in.typedList<std::int64_t>());
    case kFloat64List:
      return Value(in.typedList<double>());
    case kFloat32List:
      return Value(in.typedList<float>());
    case kList: {
      std::size_t count = in.size();
      // Every element takes at least one byte.
      if (count > in.remaining()) throw CodecError("message ends too early");
      ValueList items;
      items.reserve(count);
      for (std::size_t i = 0; i < count; ++i) items.push_back(readValue(in, depth + 1));
      return Value(std::move(items));
    }
    case kMap: {
      std::size_t count = in.size();
      // An entry needs at least two bytes, one each for key and value; five bytes left allow two
      // entries. This bounds the reserve below.
      if (count > in.remaining() / 2) throw CodecError("message ends too early");
      ValueMap entries;
      entries.reserve(count);
      for (std::size_t i = 0; i < count; ++i) {
        // Separate statements fix the order, as argument evaluation order would not. Entries stay
        // in wire order, and repeated keys are kept.
        Value key = readValue(in, depth + 1);
        Value value = readValue(in, depth + 1);
        entries.emplace_back(std::move(key), std::move(value));
      }
      return Value(std::move(entries));
    }
    default:
      throw CodecError("unknown value type " + std::to_string(type));
  }
}

}  // namespace

const StandardMessageCodec& StandardMessageCodec::instance() {
  static const StandardMessageCodec codec;
  return codec;
}

// Appends to whatever `out` already holds, and the padding depends on that length. A value encoded
// separately and then pasted into a message could therefore be misaligned.
void StandardMessageCodec::write(Bytes& out, const Value& value) const {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out.push_back(kNull);
        } else if constexpr (std::is_same_v<T, bool>) {
          out.push_back(v ? kTrue : kFalse);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          // Picks the narrower form by value: 5 becomes 03 05 00 00 00, while 2147483648 is one
          // past the int32 range and takes the eight-byte form.
          if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max()) {
            out.push_back(kInt32);
            writeRaw(out, static_cast<std::int32_t>(v));
          } else {
            out.push_back(kInt64);
            writeRaw(out, v);
          }
        } else if constexpr (std::is_same_v<T, double>) {
          out.push_back(kFloat64);
          // In an empty buffer the type byte is followed by seven zeros, so the double starts at
          // offset 8.
          writeAlignment(out, 8);
          writeRaw(out, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          out.push_back(kString);
          writeSize(out, v.size());
          out.insert(out.end(), v.begin(), v.end());
        } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
          writeTypedList(out, kUint8List, v);
        } else if constexpr (std::is_same_v<T, std::vector<std::int32_t>>) {
          writeTypedList(out, kInt32List, v);
        } else if constexpr (std::is_same_v<T, std::vector<std::int64_t>>) {
          writeTypedList(out, kInt64List, v);
        } else if constexpr (std::is_same_v<T, std::vector<float>>) {
          writeTypedList(out, kFloat32List, v);
        } else if constexpr (std::is_same_v<T, std::vector<double>>) {
          writeTypedList(out, kFloat64List, v);
        } else if constexpr (std::is_same_v<T, ValueList>) {
          out.push_back(kList);
          writeSize(out, v.size());
          for (const auto& item : v) write(out, item);
        } else if constexpr (std::is_same_v<T, ValueMap>) {
          out.push_back(kMap);
          writeSize(out, v.size());
          // Keys are full values with their own type byte, not just strings.
          for (const auto& [key, item] : v) {
            write(out, key);
            write(out, item);
          }
        } else {
          static_assert(kUnhandledAlternative<T>, "the codec has no wire form for this kind of value");
        }
      },
      value.storage());
}

// Reads one value from `position` and leaves it just past that value. Trailing bytes are the
// caller's concern, which lets the method codec read values in sequence.
Value StandardMessageCodec::read(std::span<const std::uint8_t> message, std::size_t& position) const {
  Reader in(message, position);
  return readValue(in, 0);
}

Bytes StandardMessageCodec::encode(const Value& value) const {
  Bytes out;
  write(out, value);
  return out;
}

Value StandardMessageCodec::decode(std::span<const std::uint8_t> message) const {
  // An empty message stands for null, although encode writes null as a single zero byte.
  if (message.empty()) return Value();
  std::size_t position = 0;
  Value value = read(message, position);
  if (position != message.size()) throw CodecError("bytes left over after the value");
  return value;
}

const StandardMethodCodec& StandardMethodCodec::instance() {
  static const StandardMethodCodec codec;
  return codec;
}

// Name and arguments follow each other without a count. Method "go" with null arguments becomes 07
// 02 67 6F 00.
Bytes StandardMethodCodec::encodeMethodCall(const MethodCall& call) const {
  const auto& codec = StandardMessageCodec::instance();
  Bytes out;
  codec.write(out, Value(call.method));
  codec.write(out, call.arguments);
  return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(std::span<const std::uint8_t> message) const {
  const auto& codec = StandardMessageCodec::instance();
  std::size_t position = 0;
  Value method = codec.read(message, position);
  const auto* name = method.getIf<std::string>();
  if (!name) throw CodecError("a method call must start with the method name");
  // Arguments are required on the wire: a call without them must carry a null, or this read
  // throws.
  Value arguments = codec.read(message, position);
  if (position != message.size()) throw CodecError("bytes left over after the method call");
  return {*name, std::move(arguments)};
}

Bytes StandardMethodCodec::encodeSuccessEnvelope(const Value& result) const {
  // The leading 0 marks success. A null result is thus 00 00, distinct from the empty reply that
  // means "not implemented".
  Bytes out{0};
  StandardMessageCodec::instance().write(out, result);
  return out;
}

Bytes StandardMethodCodec::encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                                               const Value& details) const {
  const auto& codec = StandardMessageCodec::instance();
  Bytes out{1};
  codec.write(out, Value(code));
  // A missing message is written as null so that details stay the third value.
  codec.write(out, message ? Value(*message) : Value());
  codec.write(out, details);
  return out;
}

Bytes StandardMethodCodec::encodeResult(const MethodResult& result) const {
  switch (result.kind) {
    case MethodResult::Kind::success:
      return encodeSuccessEnvelope(result.value);
    case MethodResult::Kind::error: {
      Bytes out = encodeErrorEnvelope(result.errorCode, result.errorMessage, result.errorDetails);
      // The trace is an optional fourth value, left out entirely when absent.
      if (result.stackTrace) StandardMessageCodec::instance().write(out, Value(*result.stackTrace));
      return out;
    }
    case MethodResult::Kind::notImplemented:
      break;
  }
  return {};
}

// Reverses the envelope encoders: empty is "not implemented", a first byte of 0 is success and 1
// is an error. Anything else throws, as do leftover bytes.
MethodResult StandardMethodCodec::decodeEnvelope(std::span<const std::uint8_t> reply) const {
  if (reply.empty()) return MethodResult::notImplemented();
  const auto& codec = StandardMessageCodec::instance();
  // Starts past the envelope byte but reads from the full reply, so padding still counts from its
  // beginning.
  std::size_t position = 1;
  if (reply[0] == 0) {
    Value value = codec.read(reply, position);
    if (position != reply.size()) throw CodecError("bytes left over after the reply");
    return MethodResult::success(std::move(value));
  }
  if (reply[0] != 1) throw CodecError("unknown reply envelope");
  Value code = codec.read(reply, position);
  Value message = codec.read(reply, position);
  Value details = codec.read(reply, position);
  const auto* codeText = code.getIf<std::string>();
  if (!codeText) throw CodecError("an error reply must carry a string code");
  if (!message.isNull() && !message.is<std::string>()) throw CodecError("an error message must be a string");
  MethodResult result = MethodResult::error(
      *codeText, message.isNull() ? std::nullopt : std::optional<std::string>(message.as<std::string>()),
      std::move(details));
  // Bytes after the details can only be a stack trace. A null trace is accepted and leaves the
  // field unset.
  if (position < reply.size()) {
    Value trace = codec.read(reply, position);
    if (!trace.isNull() && !trace.is<std::string>()) throw CodecError("a stack trace must be a string");
    if (trace.is<std::string>()) result.stackTrace = trace.as<std::string>();
  }
  if (position != reply.size()) throw CodecError("bytes left over after the reply");
  return result;
}

}  // namespace lumarex::engine
