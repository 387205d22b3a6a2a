#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "service/test_service.hpp"

namespace lumarex::test_service {

// A started service per test, in this process, with its CA in a temporary
// folder of its own; `reset()` clears it for the next step of a test.
class TestServiceFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  // Lets a suite change the options before the service starts.
  virtual void configure(TestServiceOptions& /*options*/) {}
  void TearDown() override;

  TestService& service() { return *service_; }
  ServiceState& state() { return service_->state(); }
  void reset() { service_->reset(); }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::unique_ptr<TestService> service_;
};

// A fresh private folder under the system's temporary folder.
std::filesystem::path makeTemporaryFolder(const std::string& label);

}  // namespace lumarex::test_service
