#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "device_process.hpp"
#include "scenario_environment.hpp"
#include "scenario_invariants.hpp"
#include "scenario_script.hpp"
#include "service_process.hpp"

namespace lumarex::testing {

// The programs a scenario drives and what it learns of them.
struct ScenarioPrograms {
  std::string sync;     // lumarex-sync
  std::string service;  // lumarex-test-service
};

// One scenario's world: the test service as a program, one account, a home
// per device, and the model of what the steps wrote. Runs the steps, then
// brings the devices together with faults cleared and checks the
// invariants; failures are collected, each naming its line.
class ScenarioWorld {
 public:
  ScenarioWorld(ScenarioPrograms programs, std::string name, std::filesystem::path root);
  ~ScenarioWorld();

  bool ready() const;
  void run(const std::vector<ScenarioStep>& steps);
  // Clears faults, runs the devices until their listings agree (at most 5
  // rounds), and checks invariants 1, 2, 3 (against the golden) and 5.
  void finish();

  const std::vector<std::string>& failures() const { return failures_; }
  // The text kept in golden/: what the runs answered, the deletions the
  // service received and where everything ended.
  std::string golden() const;

  // The listings the invariants read, for the runner's self-check.
  std::vector<ListedFile> serviceListing();
  ScenarioModel& model() { return model_; }
  DeviceViews devices();

 private:
  struct SyncRun {
    int code = -1;
    bool killed = false;
    std::string outcome;
    std::string output;
  };

  void step(const ScenarioStep& step);
  void deviceStep(const ScenarioStep& step);
  void serviceStep(const ScenarioStep& step);
  void albumRowStep(const ScenarioStep& step);
  void syncStep(const ScenarioStep& step);
  void killOn(const ScenarioStep& step);
  // The fault that parks the request a "kill-on" or "sign-out-on" step
  // names (METHOD PATTERN [after BYTES] [nth K]); none after a failure.
  std::optional<nlohmann::json> parkingFault(const ScenarioStep& step);
  // Signing out: with no process of the device running ("sign-out"), or
  // from a second process while a run waits on a parked request
  // ("sign-out-on"); nothing of the user is written after it.
  void signOutStep(const ScenarioStep& step);
  void signOutOn(const ScenarioStep& step);
  bool signOutCommand(const ScenarioStep& step);
  void expectNothingOfTheUser(const ScenarioStep& step);
  void tearBox(const ScenarioStep& step);
  void environmentStep(const ScenarioStep& step);
  void parkOn(const ScenarioStep& step);
  void release(const ScenarioStep& step);
  void actInApp(const ScenarioStep& step);
  void expectRequests(const ScenarioStep& step);
  void expectReconciles(const ScenarioStep& step);
  void fail(const ScenarioStep& step, const std::string& message);

  std::filesystem::path home(const std::string& device) const { return root_ / ("home-" + device); }
  std::filesystem::path albums(const std::string& device) const;
  std::vector<std::string> command(const std::string& device, long clockOffsetSeconds,
                                   const std::vector<std::string>& options = {}) const;
  // `command` under the device's tmpfs, file size limit and clock steps.
  std::vector<std::string> runCommand(const std::string& device, long clockOffsetSeconds,
                                      const std::vector<std::string>& options = {}) const;
  std::map<std::string, std::string> environment(const std::string& crashAt = {}) const;
  void ensureSignedIn(const std::string& device);
  SyncRun runSync(const std::string& device, long clockOffsetSeconds, const std::string& crashAt,
                  const std::vector<std::string>& options = {});
  nlohmann::json dump(const std::string& device);
  std::string writeBytes(const std::string& device, const std::string& path, std::size_t size);
  void supersede(const std::string& device, const std::filesystem::path& file);
  nlohmann::json library();
  std::string albumIdOf(const nlohmann::json& library, const std::string& title);
  std::string mediaIdOf(const nlohmann::json& library, const std::string& place);

  ScenarioPrograms programs_;
  std::string name_;
  std::filesystem::path root_;
  std::string email_;
  std::unique_ptr<ServiceProcess> service_;
  // The devices' tmpfs mounts, clocks and file size limits; unmounted with the world.
  ScenarioEnvironment environment_;
  std::filesystem::path caFile_;
  // A run held at a parked request while later steps act ("park-on" to
  // "release").
  std::unique_ptr<DeviceProcess> heldRun_;
  std::filesystem::path heldLog_;
  std::set<std::string> signedIn_;
  std::vector<std::string> used_;  // devices in order of first use
  ScenarioModel model_;
  std::map<std::string, std::string> bytesBySha_;
  std::vector<std::string> failures_;
  std::vector<std::string> events_;
  std::vector<std::string> endState_;
  std::size_t mark_ = 0;
  int writes_ = 0;
  int rows_ = 0;
  int processes_ = 0;
};

std::string sha256Hex(const std::string& bytes);

}  // namespace lumarex::testing
