#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/clock.hpp"
#include "core/stream.hpp"
#include "core/task.hpp"
#include "core/timers.hpp"
#include "services/sync/sync_transfer_limits.hpp"

namespace lumarex {

// The next chunk of a byte source; none at its end.
using ByteChunkSource = std::function<Task<std::optional<std::string>>()>;

// The chunks of `source`, unchanged and in order, at no more than the rate
// of `limits`: `onActivity` is called for each chunk and again after each
// wait; after a chunk that puts the bytes so far more than 5 ms ahead of
// the rate, the stream waits until they are not. Unpaced limits never wait
// and never read the clock. An error of the source ends the stream with it;
// the stream stops quietly when its listener goes. `clock` and `timers`
// must outlive the stream.
Stream<std::string> pacedTransfer(ByteChunkSource source, SyncTransferLimits limits, std::function<void()> onActivity,
                                  const Clock& clock, Timers& timers);

}  // namespace lumarex
