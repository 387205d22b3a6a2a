/*
 * Starts the service program as a child process, learns its address from the first line it prints,
 * and stops it again. The constructor blocks until a newline or the end of the output.
 */
#include "service_program.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "service/test_service_fixture.hpp"

extern char** environ;

namespace lumarex::test_service {

ServiceProgramProcess::ServiceProgramProcess(const std::vector<std::string>& extraArguments)
    : dir_(makeTemporaryFolder("lumarex-service-program")) {
  int pipeEnds[2];
  EXPECT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on standard output survives the exec, while O_CLOEXEC closes both original pipe ends
  // in the child.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  std::vector<std::string> arguments = {LUMAREX_TEST_SERVICE_PATH, "--port", "0", "--dir", dir_.string()};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of arguments, which must not change until the spawn is
  // done.
  for (auto& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  EXPECT_EQ(posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[1]);
  std::string text;
  char c = 0;
  while (::read(pipeEnds[0], &c, 1) == 1 && c != '\n') text += c;
  ::close(pipeEnds[0]);
  // Parsing without exceptions turns empty or broken output into a discarded value, which is not
  // an object.
  line_ = nlohmann::json::parse(text, nullptr, false);
}

ServiceProgramProcess::~ServiceProgramProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  std::filesystem::remove_all(dir_);
}

std::string ServiceProgramProcess::origin() const {
  const std::string full = url();
  return full.size() >= 4 ? full.substr(0, full.size() - 4) : full;
}

}  // namespace lumarex::test_service
