/*
 * Runs mpv on a private display and measures what it costs to play a clip. CPU time comes from the
 * process's entry in /proc, while playback position and drop counters come from its JSON IPC
 * socket. Both sources are sampled before and after a timed sleep, and the differences become the
 * result. Each reading is optional, so a missing counter leaves its own figure empty, whereas
 * missing CPU time discards the whole result.
 */
#include "ui_video_peer.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "support/cli_bench.hpp"

namespace lumarex::bench {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kStartLimit = 10s;

// The CPU seconds another process has used so far; none once it has ended.
std::optional<double> cpuSecondsOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return std::nullopt;
  // The fields after the command's closing parenthesis: the state first,
  // utime and stime the 12th and 13th.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  // Fields are counted from 1 at the state, so fields 12 and 13 add up user and kernel time.
  for (int i = 1; i <= 13 && rest >> field; ++i) {
    // A process that has exited but has not been reaped still has a stat entry, so its state is
    // checked as well as the file.
    if (i == 1 && (field == "Z" || field == "X")) return std::nullopt;
    if (i >= 12) ticks += std::stod(field);
  }
  // Ticks become seconds: at 100 ticks per second, 250 ticks give 2.5.
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// A connection to mpv's JSON IPC socket that asks for properties one at a
// time; the events it sends between answers are skipped.
class PeerConnection {
 public:
  // Waits up to `limit` for the socket to take the connection.
  PeerConnection(const std::filesystem::path& socketPath, Clock::duration limit) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = socketPath.string();
    // A path that fills the whole array leaves no room for the terminating null, so equality is
    // refused too and the object stays unconnected.
    if (path.size() >= sizeof address.sun_path) return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const auto end = Clock::now() + limit;
    // mpv creates the socket only some time after it starts, so failed attempts are repeated every
    // 50 ms, each on a new descriptor.
    while (Clock::now() < end) {
      fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd_ < 0) return;
      if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return;
      ::close(fd_);
      // Keeps the destructor from closing this descriptor again, and leaves connected() false if
      // time runs out.
      fd_ = -1;
      std::this_thread::sleep_for(50ms);
    }
  }
  ~PeerConnection() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The destructor closes the descriptor, so a copy would close it twice.
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  bool connected() const { return fd_ >= 0; }

  std::optional<std::string> property(const std::string& name) {
    if (fd_ < 0) return std::nullopt;
    // Ids start at 1 and are not reused on this connection, so a late answer to a request that
    // timed out cannot be taken for this one.
    const int id = ++lastRequest_;
    const std::string request =
        nlohmann::json{{"command", {"get_property_string", name}}, {"request_id", id}}.dump() + "\n";
    // Without MSG_NOSIGNAL, writing after mpv has gone would raise SIGPIPE and end the benchmark.
    if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
      return std::nullopt;
    }
    const auto end = Clock::now() + 2s;
    while (Clock::now() < end) {
      // One read may hold several lines or part of one; an unfinished line stays in the buffer for
      // the next read, or the next call.
      for (auto newline = buffer_.find('\n'); newline != std::string::npos; newline = buffer_.find('\n')) {
        const std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        // With exceptions off, a malformed line parses to a discarded value, which is not an
        // object and is skipped below.
        const auto reply = nlohmann::json::parse(line, nullptr, false);
        if (!reply.is_object() || reply.value("request_id", -1) != id) continue;
        if (reply.value("error", "") != "success" || !reply.contains("data") || !reply["data"].is_string()) {
          return std::nullopt;
        }
        return reply["data"].get<std::string>();
      }
      pollfd ready{fd_, POLLIN, 0};
      // Short waits let the two-second deadline be checked again even when mpv stays silent.
      if (::poll(&ready, 1, 100) <= 0) continue;
      char chunk[4096];
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
    return std::nullopt;
  }

 private:
  int fd_ = -1;
  int lastRequest_ = 0;
  std::string buffer_;
};

std::optional<double> numberOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  try {
    return std::stod(*text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

struct Counters {
  std::optional<double> position;
  std::optional<double> duration;
  std::optional<double> outputDrops;
  std::optional<double> decoderDrops;
};

Counters countersOf(PeerConnection& peer) {
  // Braced initialisers run left to right, so the four requests go out one after another, each
  // waiting for its answer.
  return {numberOf(peer.property("time-pos")), numberOf(peer.property("duration")),
          numberOf(peer.property("frame-drop-count")), numberOf(peer.property("decoder-frame-drop-count"))};
}

template <typename T>
std::optional<T> difference(const std::optional<double>& before, const std::optional<double>& after) {
  if (!before || !after) return std::nullopt;
  return static_cast<T>(*after - *before);
}

}  // namespace

std::optional<VideoPeerWindow> runVideoPeer(const PrivateSession& session, const std::filesystem::path& clip,
                                            const std::vector<std::string>& output, std::chrono::seconds settle,
                                            std::chrono::seconds window) {
  const std::filesystem::path socketPath = std::filesystem::path(session.root()) / "mpv-peer.sock";
  // A socket file left by an earlier run would keep the new one from being the file found at this
  // path.
  std::filesystem::remove(socketPath);
  std::vector<std::string> argv{"mpv",
                                "--no-config",
                                "--really-quiet",
                                "--ao=null",
                                "--hwdec=no",
                                "--loop-file=inf",
                                "--geometry=1600x900",
                                "--no-keepaspect-window",
                                "--input-ipc-server=" + socketPath.string()};
  // The caller's options follow the defaults, so they win where both set the same one.
  argv.insert(argv.end(), output.begin(), output.end());
  argv.push_back(clip.string());
  const pid_t pid =
      spawnProcess(argv, {"DISPLAY=:" + session.displayNumber(), "DBUS_SESSION_BUS_ADDRESS=" + session.busAddress(),
                          session.pathEntry(), "HOME=" + session.root()});
  if (pid <= 0) return std::nullopt;
  // A loaded machine may take a while to start it.
  PeerConnection peer(socketPath, kStartLimit);
  std::this_thread::sleep_for(settle);
  // Counters are read outside the two CPU samples, so answering these requests is not charged to
  // the measured window.
  const Counters countersBefore = countersOf(peer);
  const auto before = cpuSecondsOf(pid);
  const auto from = Clock::now();
  std::this_thread::sleep_for(window);
  const auto after = cpuSecondsOf(pid);
  // The sleep can overrun, so the rate is divided by the time that really passed.
  const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
  const Counters countersAfter = countersOf(peer);
  stopProcess(pid);
  std::filesystem::remove(socketPath);
  if (!before || !after) return std::nullopt;
  // CPU time sums all threads, so 15 s used over 10 s gives 1.5.
  VideoPeerWindow out{.cpuPerSecond = (*after - *before) / seconds, .wallSeconds = seconds};
  // A loop back to the start within the window leaves the position behind.
  auto played = difference<double>(countersBefore.position, countersAfter.position);
  // From 55 s to 5 s in a 60 s clip the difference is -50, and adding the duration gives 10 s
  // played. Only one loop is added back, so the window must be shorter than the clip.
  if (played && *played < 0 && countersAfter.duration) *played += *countersAfter.duration;
  if (played && *played >= 0) out.playedSeconds = played;
  out.outputDrops = difference<long long>(countersBefore.outputDrops, countersAfter.outputDrops);
  out.decoderDrops = difference<long long>(countersBefore.decoderDrops, countersAfter.decoderDrops);
  return out;
}

std::string describeDrops(const VideoPeerWindow& peer) {
  const auto count = [](const std::optional<long long>& n) { return n ? std::to_string(*n) : std::string("?"); };
  char played[32] = "?";
  if (peer.playedSeconds) std::snprintf(played, sizeof played, "%.2f", *peer.playedSeconds);
  // Adding 0.5 before the cast rounds to whole seconds: 3 and 0 drops with 9.98 s played in 10.02
  // s read "drops vo=3 decoder=0 played=9.98 s in 10 s".
  return "drops vo=" + count(peer.outputDrops) + " decoder=" + count(peer.decoderDrops) + " played=" + played +
         " s in " + std::to_string(static_cast<int>(peer.wallSeconds + 0.5)) + " s";
}

}  // namespace lumarex::bench
