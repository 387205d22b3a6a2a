/*
 * Gives each PIN check outcome a fixed name as text.
 */
#include "services/app_lock/pin_check_outcome.hpp"

namespace lumarex {

const char* toString(PinCheckOutcome outcome) {
  switch (outcome) {
    case PinCheckOutcome::accepted:
      return "accepted";
    case PinCheckOutcome::wrong:
      return "wrong";
    case PinCheckOutcome::waiting:
      return "waiting";
    case PinCheckOutcome::signedOut:
      return "signedOut";
    // Shares the final return, which also answers a value outside the enum.
    case PinCheckOutcome::unavailable:
      break;
  }
  return "unavailable";
}

}  // namespace lumarex
