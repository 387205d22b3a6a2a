/*
 * Keeps each response to one answer: the sender is emptied before it is called, and dropping or
 * overwriting an unanswered response sends empty bytes.
 */
#include "engine/binary_messenger.hpp"

namespace lumarex::engine {

BinaryResponse& BinaryResponse::operator=(BinaryResponse&& other) noexcept {
  if (this != &other) {
    if (sender_) std::exchange(sender_, nullptr)(Bytes{});
    sender_ = std::exchange(other.sender_, nullptr);
  }
  return *this;
}

BinaryResponse::~BinaryResponse() {
  if (sender_) std::exchange(sender_, nullptr)(Bytes{});
}

void BinaryResponse::send(Bytes reply) {
  if (sender_) std::exchange(sender_, nullptr)(std::move(reply));
}

}  // namespace lumarex::engine
