/*
 * Forwards chunks from a pull source to a stream while holding them to a byte rate. Each round
 * awaits a chunk, reports activity, queues the chunk and then waits as long as TransferPace asks.
 */
#include "services/sync/paced_transfer.hpp"

#include "services/http/transfer_pace.hpp"

namespace lumarex {

Stream<std::string> pacedTransfer(ByteChunkSource source, SyncTransferLimits limits, std::function<void()> onActivity,
                                  const Clock& clock, Timers& timers) {
  return Stream<std::string>([source = std::move(source), limits, onActivity = std::move(onActivity), &clock,
                              &timers](StreamSink<std::string> sink) -> Task<void> {
    // Copies: the producer's captures live only as long as its function.
    ByteChunkSource next = source;
    std::function<void()> active = onActivity ? onActivity : [] {};
    Timers& waits = timers;
    const Clock& stopwatch = clock;
    TransferPace pace(limits.bytesPerSecond);
    // Taken before the first read, so time spent waiting for the source counts towards the allowed
    // rate.
    const auto startedAt = pace.paced() ? stopwatch.monotonicNow() : Clock::MonotonicTime{};
    for (;;) {
      std::optional<std::string> chunk = co_await next();
      if (!chunk || sink.cancelled()) co_return;
      active();
      // Read before the move below empties the chunk.
      const std::size_t size = chunk->size();
      sink.add(std::move(*chunk));
      if (!pace.paced()) continue;
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(stopwatch.monotonicNow() - startedAt);
      const auto wait = pace.afterChunk(size, elapsed);
      if (wait.count() == 0) continue;
      co_await delay(waits, wait);
      // The listener may have gone during the wait.
      if (sink.cancelled()) co_return;
      active();
    }
  });
}

}  // namespace lumarex
