#pragma once

#include <functional>
#include <string>

#include "engine/standard_codec.hpp"

namespace lumarex::engine {

// The answer to one incoming message. Move-only and answered at most once;
// one dropped unanswered answers with an empty reply ("not implemented"), so
// no caller waits for ever.
class BinaryResponse {
 public:
  using Sender = std::function<void(Bytes)>;

  BinaryResponse() = default;
  explicit BinaryResponse(Sender sender) : sender_(std::move(sender)) {}
  BinaryResponse(BinaryResponse&& other) noexcept : sender_(std::exchange(other.sender_, nullptr)) {}
  BinaryResponse& operator=(BinaryResponse&& other) noexcept;
  BinaryResponse(const BinaryResponse&) = delete;
  BinaryResponse& operator=(const BinaryResponse&) = delete;
  ~BinaryResponse();

  // Later calls do nothing.
  void send(Bytes reply);
  bool answered() const { return !sender_; }

 private:
  Sender sender_;
};

// An empty reply means that no handler took the message or that it answered
// "not implemented".
using BinaryReplyCallback = std::function<void(Bytes reply)>;
using BinaryMessageHandler = std::function<void(Bytes message, BinaryResponse response)>;

// Named channels of bytes between the runner and the app library.
class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;

  // Without a reply callback the message is one-way. A message to a channel
  // that nobody serves is dropped; a call to one gets an empty reply.
  virtual void send(const std::string& channel, Bytes message, BinaryReplyCallback reply = {}) = 0;
  // An empty handler removes the channel's handler.
  virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
};

}  // namespace lumarex::engine
