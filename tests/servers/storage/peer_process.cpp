/*
 * Starts peer servers as child processes, waits until they listen, and ends them. launchOnPort and
 * launchOnOwnPort create a PeerProcess, whose constructor forks and execs, then poll /proc and try
 * a connection until a loopback socket of the peer's own answers. stop() signals the process group
 * and the descendants found through /proc. A Registry shared by the whole program remembers
 * process ids with their start times, and livePeerProcesses and endPeerProcesses work from what it
 * still finds alive.
 */
#include "servers/storage/peer_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "servers/storage/run_program.hpp"

namespace lumarex::testing {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kStartLimit = std::chrono::seconds(10);
constexpr auto kTermGrace = std::chrono::seconds(2);
constexpr int kStartAttempts = 3;

struct ProcStat {
  char state = '?';
  pid_t parent = 0;
  // Clock ticks since boot; together with the pid this tells a process from a later one with the
  // same id.
  unsigned long long started = 0;
};

std::optional<ProcStat> readStat(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return std::nullopt;
  // The command name stands in parentheses and may itself contain spaces or ")", so the last one
  // ends it. In "42 (a) b) S 1 ..." the text from close + 2 begins with "S 1".
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 2));
  ProcStat stat;
  std::string skip;
  fields >> stat.state >> stat.parent;
  // State is field 3 and the parent field 4; this skips fields 5 to 21, which leaves the start
  // time, field 22, next.
  for (int field = 5; field < 22; ++field) fields >> skip;
  fields >> stat.started;
  return stat;
}

std::vector<pid_t> allProcesses() {
  std::vector<pid_t> pids;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (!name.empty() && std::all_of(name.begin(), name.end(), ::isdigit)) pids.push_back(std::stoi(name));
  }
  return pids;
}

// Takes one snapshot of all parent links, then walks it with an explicit stack. With 11 a child of
// 10 and 12 a child of 11, root 10 gives 11 and 12; the root itself is not included. A process
// whose parent has ended hangs under another parent by then and is not found here.
std::vector<pid_t> descendantsOf(pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (pid_t pid : allProcesses()) {
    if (auto stat = readStat(pid)) children.emplace(stat->parent, pid);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> open{root};
  while (!open.empty()) {
    const pid_t parent = open.back();
    open.pop_back();
    auto [from, to] = children.equal_range(parent);
    for (auto it = from; it != to; ++it) {
      found.push_back(it->second);
      open.push_back(it->second);
    }
  }
  return found;
}

// Every process a peer started, with its start time, so that a reused id is
// never taken for it.
struct Recorded {
  pid_t pid;
  unsigned long long started;
  std::string command;
};

// Entries stay in recorded_ for the life of the program; alive() sorts out those that have ended.
// The mutex guards the list.
class Registry {
 public:
  static Registry& instance() {
    // One per test program: the leak check at its end reads it.
    static Registry registry;
    return registry;
  }

  void record(pid_t pid, const std::string& command) {
    const auto stat = readStat(pid);
    if (!stat) return;
    std::lock_guard lock(mutex_);
    // stop() records processes again, so the same pid with the same start time is kept once.
    for (const auto& known : recorded_) {
      if (known.pid == pid && known.started == stat->started) return;
    }
    recorded_.push_back({pid, stat->started, command});
  }

  std::vector<Recorded> alive() {
    std::lock_guard lock(mutex_);
    std::vector<Recorded> living;
    for (const auto& known : recorded_) {
      const auto stat = readStat(known.pid);
      if (!stat || stat->started != known.started) continue;
      if (stat->state == 'Z') {
        // Collects the zombie if it is this process's child; for another parent's child the call
        // just fails, and either way it does not count as living.
        waitpid(known.pid, nullptr, WNOHANG);
        continue;
      }
      living.push_back(known);
    }
    // Children of peers that were left behind come to this process (a
    // subreaper): any child still here at the end is a leak too.
    for (pid_t pid : allProcesses()) {
      const auto stat = readStat(pid);
      if (!stat || stat->parent != getpid()) continue;
      if (stat->state == 'Z') {
        waitpid(pid, nullptr, WNOHANG);
        continue;
      }
      const bool listed = std::any_of(living.begin(), living.end(), [&](const Recorded& r) { return r.pid == pid; });
      if (!listed) living.push_back({pid, stat->started, "a child of this program"});
    }
    return living;
  }

 private:
  // As subreaper this process inherits descendants whose parent has ended, instead of init, which
  // is what lets alive() find them by their parent id.
  Registry() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
  std::mutex mutex_;
  std::vector<Recorded> recorded_;
};

// A reused pid and a zombie both count as gone. The waitpid may consume the exit status, so stop()
// uses this for descendants and leaves the peer itself to running().
bool processGone(pid_t pid, unsigned long long started) {
  const auto stat = readStat(pid);
  if (!stat || stat->started != started) return true;
  if (stat->state == 'Z') {
    waitpid(pid, nullptr, WNOHANG);
    return true;
  }
  return false;
}

std::string readTail(const fs::path& file, std::size_t most = 6000) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return "(no log)";
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (text.size() > most) text = "…" + text.substr(text.size() - most);
  return text;
}

// The inode links a row of the kernel's socket table to the process that holds the socket.
struct ListeningSocket {
  bool loopback = false;
  int port = 0;
  unsigned long inode = 0;
};

std::vector<ListeningSocket> listeningSockets() {
  std::vector<ListeningSocket> sockets;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
      unsigned long inode = 0;
      fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
      // 0A is the kernel's code for a socket in the listening state.
      if (state != "0A") continue;
      const auto colon = local.find(':');
      if (colon == std::string::npos) continue;
      const std::string address = local.substr(0, colon);
      ListeningSocket socket;
      // The port is written in hexadecimal: "1F90" gives 8080.
      socket.port = std::stoi(local.substr(colon + 1), nullptr, 16);
      socket.inode = inode;
      // Kernel byte order: 127.x.x.x ends in 7F; ::1 and ::ffff:127.x.x.x.
      socket.loopback =
          (address.size() == 8 && address.ends_with("7F")) || address == "00000000000000000000000001000000" ||
          (address.size() == 32 && address.starts_with("0000000000000000FFFF0000") && address.ends_with("7F"));
      sockets.push_back(socket);
    }
  }
  return sockets;
}

// An open socket shows as a link such as "socket:[12345]"; the digits start at offset 8 and stoul
// stops at the "]". A process that ends meanwhile adds nothing, because the errors are taken as
// codes.
std::set<unsigned long> socketInodesOf(const std::vector<pid_t>& pids) {
  std::set<unsigned long> inodes;
  for (pid_t pid : pids) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
      std::error_code linkError;
      const std::string target = fs::read_symlink(entry.path(), linkError).string();
      if (target.starts_with("socket:[")) inodes.insert(std::stoul(target.substr(8)));
    }
  }
  return inodes;
}

bool portAnswers(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return answered;
}

// The pointers lead into the given strings, so texts must outlive them and stay unchanged. The
// closing null is what execve needs to find the end.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

// Returns once the child has reached exec or ended. A failed exec does not throw here; the child
// exits, and running() then reports false.
PeerProcess::PeerProcess(PeerCommand command, const PeerUser& user) : command_(std::move(command)) {
  if (command_.argv.empty() || command_.argv.front().empty() || command_.argv.front().front() != '/')
    throw PeerStartError("a peer is started by its absolute path: " + commandLine(command_.argv));
  // Creates the registry before the fork, so this process is already a subreaper when the peer
  // starts children.
  Registry& registry = Registry::instance();
  argv_ = user.prefix();
  if (user.dropped) {
    // setpriv changes the user, which clears a parent-death signal set
    // before it; it sets its own afterwards.
    argv_.insert(argv_.end() - 1, {"--pdeathsig", "KILL"});
  }
  // The result for a dropped user is setpriv and its options, "--", then the peer's own words; the
  // insert above goes just before that "--".
  argv_.insert(argv_.end(), command_.argv.begin(), command_.argv.end());
  if (!fs::exists(command_.argv.front()))
    throw PeerStartError(command_.argv.front() +
                         " is missing (is its package installed?)\ncommand: " + commandLine(argv_));

  // Everything that allocates memory is prepared before the fork, since the child may not allocate
  // safely in a program with threads.
  std::vector<std::string> argvCopy = argv_;
  std::vector<std::string> environment;
  for (const auto& [name, value] : command_.environment) environment.push_back(name + "=" + value);
  auto argvPointers = pointers(argvCopy);
  auto environmentPointers = pointers(environment);

  const int log = ::open(command_.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) throw PeerStartError("cannot open the log " + command_.log.string());
  user.own(command_.log.string());
  int in[2] = {-1, -1};
  int out[2] = {-1, -1};
  if (command_.pipes && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) {
    ::close(log);
    throw PeerStartError("cannot make the pipes of " + commandLine(argv_));
  }
  const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const rlim_t limit = command_.fileSizeLimit ? static_cast<rlim_t>(*command_.fileSizeLimit) : RLIM_INFINITY;
  const char* directory = command_.workingDirectory.empty() ? "/" : command_.workingDirectory.c_str();
  const pid_t parent = getpid();
  // Closed by the child's exec: until then the child holds copies of all our
  // descriptors (a socket this process listens on would pass for the peer's).
  int execed[2] = {-1, -1};
  // Nothing is written to this pipe. The write end closes at exec or exit, and that end of file is
  // the signal the parent waits for.
  if (pipe2(execed, O_CLOEXEC) != 0) {
    ::close(log);
    ::close(devNull);
    throw PeerStartError("cannot make the exec pipe of " + commandLine(argv_));
  }

  pid_ = fork();
  if (pid_ < 0) throw PeerStartError("cannot fork for " + commandLine(argv_));
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // If the parent died before the prctl above, no death signal would come, so the child compares
    // its parent with the id taken before the fork.
    if (getppid() != parent) _exit(125);
    // Copies made by dup2 do not carry close-on-exec, so descriptors 0 to 2 survive the exec while
    // the originals close.
    dup2(command_.pipes ? in[0] : devNull, STDIN_FILENO);
    dup2(command_.pipes ? out[1] : log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    // The signal mask and ignored signals pass through exec, so the peer would otherwise inherit
    // whatever this program had set.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    rlimit size{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(124);
    signal(SIGXFSZ, command_.fileSizeLimit ? SIG_IGN : SIG_DFL);
    if (chdir(directory) != 0) _exit(126);
    // The first word is setpriv for a dropped user, else the peer itself; execve does no PATH
    // search.
    execve(argvPointers[0], argvPointers.data(), environmentPointers.data());
    _exit(127);
  }
  // Set on both sides of the fork, so the group exists whichever process runs first and
  // kill(-pid_) can reach it.
  setpgid(pid_, pid_);
  ::close(log);
  ::close(devNull);
  // Returns at the child's exec (or its end): only the peer's own sockets count.
  ::close(execed[1]);
  char ignored = 0;
  while (::read(execed[0], &ignored, 1) < 0 && errno == EINTR) {
  }
  ::close(execed[0]);
  // The child's ends are closed here, so reading output_ can reach end of file once the peer has
  // closed its side.
  if (command_.pipes) {
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
  }
  registry.record(pid_, commandLine(argv_));
}

PeerProcess::~PeerProcess() {
  stop();
  if (input_ >= 0) ::close(input_);
  if (output_ >= 0) ::close(output_);
}

// Collects the exit status the first time the peer is found ended. From then on reaped_ answers,
// because the pid may belong to another process.
bool PeerProcess::running() {
  if (reaped_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) reaped_ = true;
  return !reaped_;
}

std::vector<pid_t> PeerProcess::descendants() const {
  if (reaped_) return {};
  return descendantsOf(pid_);
}

void PeerProcess::stop() {
  // pid_ is -1 after a completed stop, so the destructor's second call returns here.
  if (pid_ <= 0) return;
  // A server that reads commands sees end of input before any signal comes.
  if (input_ >= 0) {
    ::close(input_);
    input_ = -1;
  }
  // The descendants are listed before the first signal: once their parent ends they are moved to
  // another one and can't be found through pid_.
  std::vector<std::pair<pid_t, unsigned long long>> tree;
  auto note = [&](pid_t pid) {
    if (auto stat = readStat(pid)) tree.emplace_back(pid, stat->started);
    Registry::instance().record(pid, commandLine(argv_));
  };
  if (!reaped_) {
    for (pid_t child : descendantsOf(pid_)) note(child);
  }
  auto signalAll = [&](int signal) {
    // A negative id signals the whole group. After the peer is reaped that id could be reused, so
    // the group is then left alone.
    if (!reaped_) kill(-pid_, signal);
    for (const auto& [pid, started] : tree) {
      // Reaches descendants that moved to a group of their own.
      if (!processGone(pid, started)) kill(pid, signal);
    }
  };
  auto allGone = [&] {
    // Called for its side effect: it reaps the peer and sets reaped_.
    running();
    return reaped_ &&
           std::all_of(tree.begin(), tree.end(), [](const auto& one) { return processGone(one.first, one.second); });
  };
  auto waitUntil = [&](Clock::time_point end) {
    while (!allGone() && Clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  signalAll(SIGTERM);
  waitUntil(Clock::now() + kTermGrace);
  if (!allGone()) {
    signalAll(SIGKILL);
    waitUntil(Clock::now() + kTermGrace);
  }
  // Still not collected after both waits of up to 2 s each, so this blocks until the peer ends.
  if (!reaped_) {
    waitpid(pid_, nullptr, 0);
    reaped_ = true;
  }
  pid_ = -1;
}

std::string PeerProcess::describe() const {
  return "command: " + commandLine(argv_) + "\nlog " + command_.log.string() + ":\n" + readTail(command_.log);
}

std::vector<int> PeerProcess::loopbackPorts() const {
  if (reaped_ || pid_ <= 0) return {};
  std::vector<pid_t> tree = descendantsOf(pid_);
  tree.push_back(pid_);
  const auto inodes = socketInodesOf(tree);
  std::vector<int> ports;
  for (const auto& socket : listeningSockets()) {
    // Sockets of unrelated processes are skipped first, so the loopback rule applies to the peer's
    // own tree.
    if (!inodes.count(socket.inode)) continue;
    if (!socket.loopback)
      throw PeerStartError("the peer listens beyond 127.0.0.1 (port " + std::to_string(socket.port) + ")\n" +
                           describe());
    ports.push_back(socket.port);
  }
  return ports;
}

// Binding to port 0 lets the kernel choose, and getsockname reads the choice. The port is released
// again on return, so another process can take it before the peer does; launchOnPort's further
// attempts cover that.
int freeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("no socket for a free port");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    close(fd);
    throw std::runtime_error("cannot find a free loopback port");
  }
  close(fd);
  return ntohs(address.sin_port);
}

namespace {

// Waits until the peer listens on `port` itself and the port answers.
// nullopt: ready; else why not (the peer ended, or time ran out).
std::optional<std::string> awaitListening(PeerProcess& peer, int port, Clock::time_point end,
                                          const std::function<std::optional<int>(PeerProcess&)>& portOf = nullptr) {
  for (;;) {
    if (!peer.running()) return "the peer ended before it listened";
    int wanted = port;
    // While portOf has no answer, wanted stays at the given port; for launchOnOwnPort that is 0,
    // which skips the probe.
    if (portOf) {
      if (auto said = portOf(peer)) wanted = *said;
    }
    if (wanted > 0) {
      const auto ports = peer.loopbackPorts();
      // An answer alone is not enough, since a different server could hold the port; the listening
      // socket must belong to the peer's tree.
      if (std::find(ports.begin(), ports.end(), wanted) != ports.end() && portAnswers(wanted)) {
        port = wanted;
        return std::nullopt;
      }
    }
    if (Clock::now() > end) return "the peer did not listen on port " + std::to_string(wanted) + " within 10 s";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::unique_ptr<PeerProcess> launchOnPort(const std::function<PeerCommand(int port)>& make, const PeerUser& user,
                                          int& port, const PortPicker& pick) {
  // One deadline covers all attempts, so a slow first try leaves less time for the next.
  const auto end = Clock::now() + kStartLimit;
  std::string failures;
  for (int attempt = 1; attempt <= kStartAttempts; ++attempt) {
    const int candidate = pick();
    auto peer = std::make_unique<PeerProcess>(make(candidate), user);
    const auto why = awaitListening(*peer, candidate, end);
    if (!why) {
      // The caller's port changes on success alone; after a throw it keeps its old value.
      port = candidate;
      return peer;
    }
    const std::string description = peer->describe();
    peer->stop();
    failures += "attempt " + std::to_string(attempt) + " on port " + std::to_string(candidate) + ": " + *why + "\n" +
                description + "\n";
    if (Clock::now() > end) break;
  }
  throw PeerStartError("the peer could not be started\n" + failures);
}

std::unique_ptr<PeerProcess> launchOnOwnPort(PeerCommand command, const PeerUser& user,
                                             const std::function<std::optional<int>(PeerProcess&)>& portOf, int& port) {
  const auto end = Clock::now() + kStartLimit;
  auto peer = std::make_unique<PeerProcess>(std::move(command), user);
  // Unlike launchOnPort this makes a single attempt.
  if (const auto why = awaitListening(*peer, 0, end, portOf)) {
    const std::string description = peer->describe();
    peer->stop();
    throw PeerStartError("the peer could not be started: " + *why + "\n" + description);
  }
  // portOf is asked again here, so it must keep giving the port after it has first reported it.
  port = *portOf(*peer);
  return peer;
}

std::vector<std::string> livePeerProcesses() {
  std::vector<std::string> described;
  for (const auto& living : Registry::instance().alive()) {
    described.push_back(std::to_string(living.pid) + " (" + living.command + ")");
  }
  return described;
}

void endPeerProcesses() {
  for (const auto& living : Registry::instance().alive()) {
    // alive() returned a copy, so the registry's lock is not held while processes are killed.
    kill(living.pid, SIGKILL);
    // Waits for a child to end; for a process that is not a child it returns at once with an
    // error.
    waitpid(living.pid, nullptr, 0);
  }
}

}  // namespace lumarex::testing
