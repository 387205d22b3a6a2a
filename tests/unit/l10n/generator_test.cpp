// The catalogue generator refuses data with faults, naming the key.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "core/programs.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// Gives each test a writable copy of the project's catalogue data, so that a test can break one
// file and run the real generator on it as a separate process. Process id and test name in the
// path keep test programs that run at the same time apart.
class CatalogueGeneratorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("lumarex-l10n-gen-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers first, since copy_file fails when the target exists. The test with the
    // faults relies on this to get whole data again for each case.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    for (const auto& entry : fs::directory_iterator(LUMAREX_L10N_DATA_DIR)) {
      fs::copy_file(entry.path(), dir_ / entry.path().filename());
    }
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The reading stream is a temporary that closes at the end of its statement, before the same
  // file is opened for writing. ordered_json keeps the keys in their order, so the rewrite alters
  // no more of the data than change does.
  void edit(const std::string& file, const std::function<void(Json&)>& change) {
    Json data = Json::parse(std::ifstream(dir_ / file));
    change(data);
    std::ofstream(dir_ / file) << data.dump(1);
  }

  // An empty out leaves --out off the command line. Two build constants are defined here, which is
  // why {@nowhere} counts as unknown in the faults below.
  programs::Result generate(const fs::path& out = {}) {
    programs::Run run;
    run.argv = {"python3",  LUMAREX_L10N_GENERATOR, "--data",   dir_.string(),
                "--define", "webAppAddress=w",      "--define", "placeListSourceDomain=p"};
    if (!out.empty()) {
      run.argv.push_back("--out");
      run.argv.push_back(out.string());
    }
    run.deadline = std::chrono::seconds(60);
    return programs::run(run);
  }

  fs::path dir_;
};

TEST_F(CatalogueGeneratorTest, AcceptsTheProjectsDataAndWritesTheSources) {
  const auto result = generate(dir_ / "out");
  ASSERT_TRUE(result.succeeded()) << result.describe() << result.err;
  EXPECT_TRUE(fs::exists(dir_ / "out/l10n/app_localizations_accessors.inc"));
  EXPECT_TRUE(fs::exists(dir_ / "out/l10n/app_localizations_tables.cpp"));
  EXPECT_TRUE(fs::exists(dir_ / "out/l10n/app_localizations_index.cpp"));
}

struct Fault {
  const char* what;
  const char* file;
  std::function<void(Json&)> change;
  const char* message;  // part of the error the build shows
};

TEST_F(CatalogueGeneratorTest, RefusesBrokenDataNamingTheKey) {
  const Fault faults[] = {
      {"a language lacks a key", "fr.json", [](Json& d) { d.erase("appTitle"); }, "fr.json: key appTitle has no text"},
      {"an undeclared placeholder", "en.json", [](Json& d) { d["albumDeletedMessage"] = "Deleted {name}."; },
       "key albumDeletedMessage: placeholder {name} is not a parameter"},
      {"a plural without other", "de.json", [](Json& d) { d["albumItemCount"].erase("other"); },
       "key albumItemCount: plural without an \"other\" form"},
      {"an unknown plural form", "ro.json", [](Json& d) { d["trashSummary"]["several"] = "{count}"; },
       "key trashSummary: unknown plural form 'several'"},
      {"an unused choice", "en.json",
       [](Json& d) { d["albumMediaSummary"]["text"] = "{itemCountPlural} ({photoCountPlural})"; },
       "key albumMediaSummary: choice videoCountPlural is never placed"},
      {"a choice over a text parameter", "en.json",
       [](Json& d) {
         // Both fields are set so that the choice is defined, placed and has an other form. What
         // remains wrong is that it has no integer to choose by.
         d["mapPlaceTitleWithOthers"]["text"] = "{titlePlural}";
         d["mapPlaceTitleWithOthers"]["where"] = {{"titlePlural", {{"other", "x"}}}};
       },
       "key mapPlaceTitleWithOthers: choice titlePlural has no integer parameter"},
      {"a key that is not declared", "it.json", [](Json& d) { d["madeUpKey"] = "x"; },
       "it.json: key madeUpKey is not declared"},
      {"a stray brace", "es.json", [](Json& d) { d["appTitle"] = "Lumarex {"; }, "key appTitle: stray brace"},
      {"an unknown build constant", "en.json", [](Json& d) { d["appTitle"] = "{@nowhere}"; },
       "key appTitle: unknown build constant {@nowhere}"},
      {"a bad parameter type", "keys.json", [](Json& d) { d["albumItemCount"]["params"] = {"float count"}; },
       "key albumItemCount: bad parameter"},
  };
  for (const auto& fault : faults) {
    // The framework has already run SetUp once; running it again drops the previous fault, so each
    // case fails for its own reason.
    SetUp();
    edit(fault.file, fault.change);
    const auto result = generate(dir_ / "out");
    // An exit code has meaning if the process ended by itself, so the outcome is checked too.
    // Python also exits with 1 on an uncaught exception, and the message check below tells the two
    // apart.
    EXPECT_EQ(result.outcome, programs::Result::Outcome::exited) << fault.what;
    EXPECT_EQ(result.exitCode, 1) << fault.what;
    EXPECT_THAT(result.err, ::testing::HasSubstr(fault.message)) << fault.what;
    // A refused catalogue must leave no output directory, or a later build step could take up
    // sources from it.
    EXPECT_FALSE(fs::exists(dir_ / "out")) << fault.what << ": wrote sources from broken data";
  }
}

}  // namespace
}  // namespace lumarex
