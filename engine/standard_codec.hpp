#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/value.hpp"

namespace lumarex::engine {

using Bytes = std::vector<std::uint8_t>;

// Malformed bytes: an unknown type, a size past the end, or bytes left over.
class CodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The standard message codec: one value per message, little-endian, sizes in
// 1, 3 or 5 bytes, doubles and typed lists aligned to their element size
// counted from the start of the whole message.
class StandardMessageCodec {
 public:
  static const StandardMessageCodec& instance();

  Bytes encode(const Value& value) const;
  // Throws CodecError. An empty message decodes as null.
  Value decode(std::span<const std::uint8_t> message) const;

  // Building blocks for the method codec, which writes several values into
  // one message.
  void write(Bytes& out, const Value& value) const;
  Value read(std::span<const std::uint8_t> message, std::size_t& position) const;
};

struct MethodCall {
  std::string method;
  Value arguments;
};

// The outcome of a method call as the caller sees it.
struct MethodResult {
  enum class Kind { success, error, notImplemented };
  Kind kind = Kind::notImplemented;
  Value value;  // the answer of a success
  std::string errorCode;
  std::optional<std::string> errorMessage;
  Value errorDetails;
  std::optional<std::string> stackTrace;

  static MethodResult success(Value v) { return {Kind::success, std::move(v), {}, {}, {}, {}}; }
  static MethodResult error(std::string code, std::optional<std::string> message = {}, Value details = {}) {
    return {Kind::error, {}, std::move(code), std::move(message), std::move(details), {}};
  }
  static MethodResult notImplemented() { return {}; }

  bool isSuccess() const { return kind == Kind::success; }
  bool isError() const { return kind == Kind::error; }
  bool isNotImplemented() const { return kind == Kind::notImplemented; }
};

// The standard method codec: a call is the method name then the arguments; a
// reply is 0 then the value, or 1 then code, message, details and an optional
// stack trace; an empty reply means the method is not implemented.
class StandardMethodCodec {
 public:
  static const StandardMethodCodec& instance();

  Bytes encodeMethodCall(const MethodCall& call) const;
  MethodCall decodeMethodCall(std::span<const std::uint8_t> message) const;

  Bytes encodeSuccessEnvelope(const Value& result) const;
  Bytes encodeErrorEnvelope(const std::string& code, const std::optional<std::string>& message,
                            const Value& details) const;
  // Empty bytes for not implemented.
  Bytes encodeResult(const MethodResult& result) const;
  // Throws CodecError on a malformed envelope.
  MethodResult decodeEnvelope(std::span<const std::uint8_t> reply) const;
};

}  // namespace lumarex::engine
