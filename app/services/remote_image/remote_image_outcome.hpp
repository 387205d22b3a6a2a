#pragma once

#include <optional>
#include <string_view>

#include "media/image/pixel_buffer.hpp"

namespace lumarex {

// Why a remote image shows its broken state.
enum class RemoteImageFailure {
  refusedAddress,  // not https with a host, or it names a user or password
  badStatus,       // an answer other than 200 (a redirect too: none is followed)
  tooLarge,        // the body passed the byte limit
  timedOut,        // the whole exchange took longer than its time-out
  unreachable,     // no answer: connection, TLS or transfer failed
  notAnImage,      // the bytes are not JPEG, PNG or WebP, whatever the answer said
  tooManyPixels,   // the header states more pixels than the codec takes
  undecodable,     // the codec could not make pixels of them
};

std::string_view remoteImageFailureName(RemoteImageFailure failure);

// The pixels of one remote image, or why there are none.
struct RemoteImageOutcome {
  std::optional<PixelBuffer> pixels;
  std::optional<RemoteImageFailure> failure;

  static RemoteImageOutcome of(PixelBuffer pixels) { return {std::move(pixels), std::nullopt}; }
  static RemoteImageOutcome failed(RemoteImageFailure failure) { return {std::nullopt, failure}; }
  bool operator==(const RemoteImageOutcome&) const = default;
};

}  // namespace lumarex
