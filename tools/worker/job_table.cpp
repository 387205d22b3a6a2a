#include "worker/job_table.hpp"

#include <csignal>
#include <stdexcept>
#include <thread>

#include "services/worker/killable_job_kinds.hpp"

namespace lumarex::worker {
namespace {

nlohmann::json echo(const nlohmann::json& input) {
  return input;
}

nlohmann::json sleepThenAnswer(const nlohmann::json& input) {
  std::this_thread::sleep_for(std::chrono::milliseconds(input.at("sleepMs").get<long long>()));
  return input.at("value");
}

nlohmann::json crash(const nlohmann::json&) {
  std::raise(SIGSEGV);
  return nullptr;
}

nlohmann::json fail(const nlohmann::json&) {
  throw std::runtime_error("the job failed on purpose");
}

constexpr JobKind kJobs[] = {
    {killable_jobs::testEcho, echo},
    {killable_jobs::testSleep, sleepThenAnswer},
    {killable_jobs::testCrash, crash},
    {killable_jobs::testThrow, fail},
};

}  // namespace

std::span<const JobKind> jobTable() {
  return kJobs;
}

const JobKind* findJob(std::string_view id) {
  for (const auto& job : kJobs) {
    if (job.id == id) return &job;
  }
  return nullptr;
}

}  // namespace lumarex::worker
