/*
 * Relays TCP connections from a loopback port to another local port, and can freeze, delay, cut or
 * reset them on request. One thread owns all connections and runs a poll loop; the public calls
 * only change the shared settings under the mutex and poke a pipe to wake it. Bytes read from one
 * side are queued with a due time and sent to the other side in order, once they are due and the
 * settings let them through.
 */
#include "support/stall_relay.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <list>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumarex::testing {

using Clock = std::chrono::steady_clock;

namespace {

// A way holding this much is no longer read, so a frozen or slow way pushes back on its sender
// through full socket buffers. One read can take it over the limit, by less than 16 KiB.
constexpr std::size_t kHeldMost = 256 * 1024;

// Port 0 lets the kernel pick a free port, which getsockname() then reports.
sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

// Chunks leave strictly in queue order: after the delay is lowered, a newer chunk may be due
// earlier but still waits behind the older one.
struct Chunk {
  Clock::time_point due;
  std::string bytes;
};

// One way of one connection.
struct Way {
  int from = -1;
  int to = -1;
  std::deque<Chunk> held;
  bool ended = false;     // `from` said end of stream
  bool shutDown = false;  // the end was passed on to `to`
};

struct Connection {
  int client = -1;
  int server = -1;
  Way ways[2];  // index: Direction
  bool closed = false;

  // Lingering for zero seconds makes close() send a reset and drop unsent data; otherwise both
  // directions are shut down first. The entry stays in the list, marked closed, until run()
  // removes it.
  void close(bool resetting) {
    for (int fd : {client, server}) {
      if (fd < 0) continue;
      if (resetting) {
        linger hard{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
      } else {
        shutdown(fd, SHUT_RDWR);
      }
      ::close(fd);
    }
    client = server = -1;
    closed = true;
  }
};

}  // namespace

StallRelay::StallRelay(int targetPort) : targetPort_(targetPort) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address = loopback(0);
  socklen_t length = sizeof address;
  int pipeFds[2];
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener_, 16) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) {
    // The destructor does not run when the constructor throws, so the listener is closed here.
    if (listener_ >= 0) ::close(listener_);
    throw std::runtime_error("the stall relay cannot listen on 127.0.0.1");
  }
  port_ = ntohs(address.sin_port);
  wakeRead_ = pipeFds[0];
  wakeWrite_ = pipeFds[1];
  // The thread starts last because run() uses the descriptors set above.
  thread_ = std::thread([this] { run(); });
}

// The flag is set before the poke so that the woken loop sees it, and the thread is joined before
// the descriptors it polls are closed.
StallRelay::~StallRelay() {
  stopping_ = true;
  wake();
  thread_.join();
  ::close(listener_);
  ::close(wakeRead_);
  ::close(wakeWrite_);
}

// The write end does not block. If the pipe is full the poke is lost harmlessly, as the bytes
// already in it wake the loop.
void StallRelay::wake() {
  const char poke = 1;
  [[maybe_unused]] const auto ignored = write(wakeWrite_, &poke, 1);
}

// Bytes already handed to the socket are not called back; later ones collect in the queue.
void StallRelay::freeze(Direction direction) {
  std::lock_guard lock(mutex_);
  settings_.frozen[static_cast<int>(direction)] = true;
  wake();
}

void StallRelay::thaw(Direction direction) {
  std::lock_guard lock(mutex_);
  settings_.frozen[static_cast<int>(direction)] = false;
  wake();
}

// The budget is shared by both directions and all connections. With 0, the cut comes when the next
// chunk falls due, and none of it is passed on.
void StallRelay::cutAfter(std::uint64_t bytes) {
  std::lock_guard lock(mutex_);
  settings_.cutBudget = bytes;
  wake();
}

void StallRelay::reset() {
  std::lock_guard lock(mutex_);
  settings_.resetNow = true;
  wake();
}

// Applies to chunks read from now on; those already queued keep their due time.
void StallRelay::delay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  settings_.delay = delay;
  wake();
}

std::uint64_t StallRelay::passed(Direction direction) const {
  return passed_[static_cast<int>(direction)].load();
}

void StallRelay::run() {
  std::list<Connection> connections;
  while (!stopping_) {
    // Working on a copy gives the round one consistent set of settings and keeps the mutex free
    // during socket calls. The reset request is cleared as it is taken, so it acts once.
    Settings settings;
    {
      std::lock_guard lock(mutex_);
      settings = settings_;
      settings_.resetNow = false;
    }
    if (settings.resetNow) {
      for (auto& connection : connections) connection.close(true);
    }
    bool cut = false;
    std::uint64_t consumed = 0;  // of the cut budget
    const auto now = Clock::now();

    // Pass on what is due, within the cut budget.
    for (auto& connection : connections) {
      if (connection.closed) continue;
      for (int way = 0; way < 2 && !cut && !connection.closed; ++way) {
        Way& w = connection.ways[way];
        while (!settings.frozen[way] && !w.held.empty() && w.held.front().due <= now) {
          std::string& bytes = w.held.front().bytes;
          std::size_t size = bytes.size();
          // With a budget of 100 and a chunk of 250 bytes, 100 are sent, the budget reaches 0 and
          // every connection is closed, losing the other 150.
          if (settings.cutBudget) size = std::min<std::uint64_t>(size, *settings.cutBudget);
          ssize_t sent = size ? send(w.to, bytes.data(), size, MSG_NOSIGNAL | MSG_DONTWAIT) : 0;
          if (sent < 0) {
            // The receiver's buffer is full; the chunk stays in front and the poll below waits for
            // room.
            if (errno == EAGAIN) break;
            connection.close(false);
            break;
          }
          passed_[way] += static_cast<std::uint64_t>(sent);
          bytes.erase(0, static_cast<std::size_t>(sent));
          if (bytes.empty()) w.held.pop_front();
          if (settings.cutBudget) {
            consumed += static_cast<std::uint64_t>(sent);
            *settings.cutBudget -= static_cast<std::uint64_t>(sent);
            if (*settings.cutBudget == 0) {
              cut = true;
              break;
            }
          }
          // A short send also means a full buffer, so trying again at once would be pointless.
          if (static_cast<std::size_t>(sent) < size) break;
        }
        // The end is passed on only after the queued bytes. Just the sending half is shut down, so
        // the other direction can go on.
        if (!connection.closed && w.ended && w.held.empty() && !w.shutDown) {
          shutdown(w.to, SHUT_WR);
          w.shutDown = true;
        }
      }
    }
    if (consumed > 0 || cut) {
      // A budget set meanwhile by cutAfter() counts from its call.
      std::lock_guard lock(mutex_);
      if (cut) {
        settings_.cutBudget.reset();
      } else if (settings_.cutBudget) {
        *settings_.cutBudget -= std::min(consumed, *settings_.cutBudget);
      }
    }
    if (cut) {
      for (auto& connection : connections) connection.close(false);
    }
    for (auto& connection : connections) {
      // Both sides have been told of the end, so nothing more can flow.
      if (!connection.closed && connection.ways[0].shutDown && connection.ways[1].shutDown) connection.close(false);
    }
    connections.remove_if([](const Connection& connection) { return connection.closed; });

    // Wait for bytes, room, a new connection, a call, or the next due chunk.
    std::vector<pollfd> watched{{listener_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    // owners[i - 2] belongs to watched[i], so the two must grow together. Roles 0 and 1 read for
    // that way; 2 and 3 wait for room to write.
    std::vector<std::pair<Connection*, int>> owners;
    std::optional<Clock::time_point> nextDue;
    for (auto& connection : connections) {
      for (int way = 0; way < 2; ++way) {
        Way& w = connection.ways[way];
        std::size_t heldBytes = 0;
        for (const auto& chunk : w.held) heldBytes += chunk.bytes.size();
        // A socket at end of stream is always readable, so watching it further would keep the loop
        // spinning.
        if (!w.ended && heldBytes < kHeldMost) {
          watched.push_back({w.from, POLLIN, 0});
          owners.emplace_back(&connection, way);
        }
        if (!settings.frozen[way] && !w.held.empty()) {
          // `now` is the time the sending pass used, so a front chunk that is still due was held
          // up by a full socket.
          if (w.held.front().due <= now) {
            watched.push_back({w.to, POLLOUT, 0});
            owners.emplace_back(&connection, way + 2);
          } else if (!nextDue || w.held.front().due < *nextDue) {
            nextDue = w.held.front().due;
          }
        }
      }
    }
    int timeout = -1;
    if (nextDue) {
      // The cast rounds down, so 1 is added: 4.7 ms left become 5, not 4, which would wake the
      // loop too early. The lower bound of 0 matters because a negative timeout waits forever.
      timeout = static_cast<int>(std::max<long>(
          0, std::chrono::duration_cast<std::chrono::milliseconds>(*nextDue - Clock::now()).count() + 1));
    }
    if (poll(watched.data(), watched.size(), timeout) < 0 && errno != EINTR) break;

    if (watched[1].revents) {
      char drained[64];
      // Several pokes are taken in one go; the read end does not block, so this stops once the
      // pipe is empty.
      while (read(wakeRead_, drained, sizeof drained) > 0) {
      }
    }
    if (watched[0].revents & POLLIN) {
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client >= 0) {
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in target = loopback(targetPort_);
        // If the target refuses, the client is closed at once and not counted as accepted.
        if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
          if (server >= 0) ::close(server);
          ::close(client);
        } else {
          // The list never moves its elements, so the pointers in `owners` stay valid. The new
          // sockets are first polled in the next round.
          Connection& connection = connections.emplace_back();
          connection.client = client;
          connection.server = server;
          connection.ways[static_cast<int>(Direction::toServer)].from = client;
          connection.ways[static_cast<int>(Direction::toServer)].to = server;
          connection.ways[static_cast<int>(Direction::toClient)].from = server;
          connection.ways[static_cast<int>(Direction::toClient)].to = client;
          ++accepted_;
        }
      }
    }
    for (std::size_t i = 2; i < watched.size(); ++i) {
      auto [connection, role] = owners[i - 2];
      // An earlier entry may have closed this connection in the same pass. Room to write needs no
      // action here, as the next round does the sending.
      if (connection->closed || role >= 2 || !(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      Way& w = connection->ways[role];
      char buffer[16384];
      const ssize_t got = recv(w.from, buffer, sizeof buffer, MSG_DONTWAIT);
      if (got > 0) {
        w.held.push_back({Clock::now() + settings.delay, std::string(buffer, static_cast<std::size_t>(got))});
      } else if (got == 0) {
        w.ended = true;
      } else if (errno != EAGAIN) {
        // A failed read, such as a reset by one peer, reaches both sides as a reset.
        connection->close(true);
      }
    }
  }
  for (auto& connection : connections) connection.close(false);
}

}  // namespace lumarex::testing
