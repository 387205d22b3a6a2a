#pragma once

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace lumarex::test_service {

// The stand-alone program `lumarex-test-service`, started in a private
// folder as a test in another language would start it, and stopped with
// SIGTERM when this goes.
class ServiceProgramProcess {
 public:
  explicit ServiceProgramProcess(const std::vector<std::string>& extraArguments = {});
  ~ServiceProgramProcess();
  ServiceProgramProcess(const ServiceProgramProcess&) = delete;
  ServiceProgramProcess& operator=(const ServiceProgramProcess&) = delete;

  // The JSON line it printed once it accepted connections.
  const nlohmann::json& line() const { return line_; }
  std::string url() const { return line_.value("url", ""); }
  std::string origin() const;  // url() without "/api"
  std::filesystem::path caFile() const { return line_.value("caFile", ""); }

 private:
  std::filesystem::path dir_;
  pid_t pid_ = 0;
  nlohmann::json line_;
};

}  // namespace lumarex::test_service
