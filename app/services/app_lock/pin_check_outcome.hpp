#pragma once

namespace lumarex {

// How a PIN-guarded operation ended.
enum class PinCheckOutcome {
  accepted,     // the PIN was right; failures and wait were reset
  wrong,        // wrong (counted), not an acceptable PIN, or no PIN stored (not counted)
  waiting,      // a wait runs, or this wrong PIN started one
  signedOut,    // the PIN was forgotten: tenth wrong PIN, or the lock was removed from the stores
  unavailable,  // the record is lost or unreadable, or the check itself failed
};

const char* toString(PinCheckOutcome outcome);

}  // namespace lumarex
