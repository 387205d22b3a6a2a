// lumarex-test-service --port 0 --dir DIR [--threads N]
// Serves the loopback test service until SIGINT or SIGTERM. Prints one JSON
// line {"url", "caFile", "port"} once it accepts connections.
#include <signal.h>

#include <cstdlib>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "service/control_routes.hpp"
#include "service/test_service.hpp"

namespace {

int usage() {
  std::cerr << "usage: lumarex-test-service [--port N] [--threads N] --dir DIR\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace lumarex::test_service;
  TestServiceOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--port" && i + 1 < argc) {
      options.port = std::atoi(argv[++i]);
    } else if (argument == "--dir" && i + 1 < argc) {
      options.dir = argv[++i];
    } else if (argument == "--threads" && i + 1 < argc) {
      const int threads = std::atoi(argv[++i]);
      if (threads <= 0) return usage();
      options.threads = static_cast<std::size_t>(threads);
    } else if (argument == "--host" && i + 1 < argc) {
      options.host = argv[++i];
    } else {
      return usage();
    }
  }
  if (options.dir.empty()) return usage();

  // Only this thread takes the stop signals; the server's threads inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    std::filesystem::create_directories(options.dir);
    TestService service(options);
    registerControlRoutes(service);
    service.start();
    nlohmann::ordered_json line = nlohmann::ordered_json::object();
    line["url"] = service.url();
    line["caFile"] = std::filesystem::absolute(service.caFile()).string();
    line["port"] = service.port();
    std::cout << line.dump() << std::endl;
    int signal = 0;
    sigwait(&stopSignals, &signal);
    service.stop();
  } catch (const std::exception& error) {
    std::cerr << "lumarex-test-service: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
