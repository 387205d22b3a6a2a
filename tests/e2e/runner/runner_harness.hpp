#pragma once

#include <gio/gio.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumarex::testing {

// A child process that is ended and reaped when the object goes.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env, const std::string& cwd,
        const std::string& logPath, int passFd = -1, int childFd = -1);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit status, or nothing when still running after `timeoutMs`.
  std::optional<int> waitExit(int timeoutMs);
  // Ends the process (SIGTERM, then a forced exit) and waits for it.
  void stop();
  // Ends it at once (SIGKILL), as a crash would, and waits for it.
  void kill();
  bool running() const;

 private:
  GSubprocess* process_ = nullptr;
};

// A private X display, a private session bus and a private home for one test,
// and launches of the runner with the test app library into them.
class RunnerSandbox {
 public:
  enum class Bus { privateBus, refusingTheName, none };

  explicit RunnerSandbox(Bus bus = Bus::privateBus);
  ~RunnerSandbox();

  const std::string& root() const { return root_; }
  // The private X display's name (":5", ...).
  const std::string& display() const { return display_; }
  std::string statePath() const;
  std::string transcriptPath() const { return root_ + "/transcript.txt"; }

  // Starts the runner with these arguments in `cwd` (default: the sandbox's
  // own folder) and the given script for the test app library.
  // `env` adds to or replaces the sandbox's environment.
  Child& launch(const std::vector<std::string>& arguments, const std::string& script = "", const std::string& cwd = "",
                const std::string& appLibrary = "", const std::map<std::string, std::string>& env = {});
  std::string log(std::size_t launchIndex) const;

  std::vector<std::string> transcript() const;
  // Waits until some transcript line satisfies `match`; answers that line.
  std::optional<std::string> waitForLine(const std::function<bool(const std::string&)>& match, int timeoutMs = 10000);
  std::optional<std::string> waitForPrefix(const std::string& prefix, int timeoutMs = 10000);

  // Runs a helper program against the sandbox's display and waits for it.
  int runOnDisplay(const std::vector<std::string>& argv, std::string* output = nullptr);
  // Starts openbox and waits until it announced itself.
  bool startOpenbox();

 private:
  std::map<std::string, std::string> baseEnv() const;

  std::string root_;
  std::string display_;
  std::string busAddress_;
  std::unique_ptr<Child> xserver_;
  std::unique_ptr<Child> bus_;
  std::unique_ptr<Child> windowManager_;
  std::vector<std::unique_ptr<Child>> launches_;
};

}  // namespace lumarex::testing
