#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

namespace lumarex::testing {

// A TCP relay on 127.0.0.1 between a client under test and a server, for
// the network's faults: a direction that freezes (bytes held, never lost,
// until thawed), a cut after so many bytes, a reset of every connection and
// a delay on every chunk. One thread of its own; every call takes effect on
// the connections already open and on later ones.
class StallRelay {
 public:
  enum class Direction { toServer, toClient };

  // Relays to 127.0.0.1:`targetPort` from a port of its own.
  explicit StallRelay(int targetPort);
  ~StallRelay();
  StallRelay(const StallRelay&) = delete;
  StallRelay& operator=(const StallRelay&) = delete;

  int port() const { return port_; }

  // Holds the bytes of this direction until thaw().
  void freeze(Direction direction);
  void thaw(Direction direction);
  // After `bytes` more bytes passed (both directions together), closes every
  // open connection: its peers see the stream end there. Once.
  void cutAfter(std::uint64_t bytes);
  // Resets every open connection now (its peers see ECONNRESET).
  void reset();
  // Holds every chunk this long before passing it on.
  void delay(std::chrono::milliseconds delay);

  // Bytes passed on so far, by direction.
  std::uint64_t passed(Direction direction) const;
  // Connections taken so far.
  int accepted() const { return accepted_.load(); }

 private:
  struct Settings {
    bool frozen[2] = {false, false};
    std::optional<std::uint64_t> cutBudget;
    bool resetNow = false;
    std::chrono::milliseconds delay{0};
  };

  void run();
  void wake();

  int targetPort_;
  int port_ = 0;
  int listener_ = -1;
  int wakeRead_ = -1;
  int wakeWrite_ = -1;
  mutable std::mutex mutex_;
  Settings settings_;
  std::atomic<std::uint64_t> passed_[2] = {0, 0};
  std::atomic<int> accepted_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace lumarex::testing
