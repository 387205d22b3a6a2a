/*
 * Gives each remote image failure a fixed name, spelled like its enumerator.
 */
#include "services/remote_image/remote_image_outcome.hpp"

namespace lumarex {

std::string_view remoteImageFailureName(RemoteImageFailure failure) {
  switch (failure) {
    case RemoteImageFailure::refusedAddress:
      return "refusedAddress";
    case RemoteImageFailure::badStatus:
      return "badStatus";
    case RemoteImageFailure::tooLarge:
      return "tooLarge";
    case RemoteImageFailure::timedOut:
      return "timedOut";
    case RemoteImageFailure::unreachable:
      return "unreachable";
    case RemoteImageFailure::notAnImage:
      return "notAnImage";
    case RemoteImageFailure::tooManyPixels:
      return "tooManyPixels";
    case RemoteImageFailure::undecodable:
      return "undecodable";
  }
  // Only a value outside the enumerators gets here. The switch has no default, so compilers that
  // check enum switches can warn when a new failure is not handled.
  return "undecodable";
}

}  // namespace lumarex
