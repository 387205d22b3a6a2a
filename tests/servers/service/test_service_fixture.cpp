/*
 * Gives each test a running TestService: SetUp makes the folder, lets configure() change the
 * options, then builds and starts the service, and TearDown works backwards, so the folder
 * outlives the service.
 */
#include "service/test_service_fixture.hpp"

#include <stdlib.h>

#include <stdexcept>

namespace lumarex::test_service {

std::filesystem::path makeTemporaryFolder(const std::string& label) {
  std::string pattern = (std::filesystem::temp_directory_path() / (label + "-XXXXXX")).string();
  // mkdtemp fills in the six X characters inside pattern itself, so pattern then holds the real
  // folder name.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
  return pattern;
}

void TestServiceFixture::SetUp() {
  dir_ = makeTemporaryFolder("lumarex-test-service");
  TestServiceOptions options{dir_};
  configure(options);
  service_ = std::make_unique<TestService>(options);
  service_->start();
}

void TestServiceFixture::TearDown() {
  if (service_) service_->stop();
  service_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace lumarex::test_service
