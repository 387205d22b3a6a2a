#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "providers/settings_provider.hpp"
#include "unit/providers/settings/settings_fixture.hpp"

namespace lumarex::testing {
namespace {

using Settings = SettingsFixture;
using Seeds = std::vector<std::pair<std::string, PreferenceValue>>;

template <typename Stored>
PreferenceValue ofItsKind() {
  if constexpr (std::is_same_v<Stored, std::string>) {
    return std::string("name");
  } else {
    return Stored{};
  }
}

template <typename Stored>
PreferenceValue ofAnotherKind() {
  if constexpr (std::is_same_v<Stored, std::string>) {
    return std::int64_t{1};
  } else {
    return std::string("1");
  }
}

// Every stored key of a table after `prefix`, with the kind it is read as.
struct TableKey {
  std::string key;
  PreferenceValue right;
  PreferenceValue wrong;
};

template <typename... Entries>
std::vector<TableKey> tableKeys(const std::string& prefix, const std::tuple<Entries...>& table) {
  std::vector<TableKey> keys;
  auto one = [&](const auto& entry) {
    using Entry = std::decay_t<decltype(entry)>;
    if constexpr (!std::is_same_v<Entry, settings::RetiredKey>) {
      using Stored = typename decltype(entry.codec)::Stored;
      keys.push_back({prefix + std::string(entry.key), ofItsKind<Stored>(), ofAnotherKind<Stored>()});
    }
  };
  std::apply([&](const auto&... entry) { (one(entry), ...); }, table);
  return keys;
}

std::string classPrefix(DeviceClass deviceClass) {
  return "albums." + std::string(deviceClassName(deviceClass));
}

// Every key the settings store and read, each with the other keys that must
// be present for it to be read at all.
std::vector<std::pair<TableKey, Seeds>> everyStoredKey() {
  using namespace settings;
  std::vector<std::pair<TableKey, Seeds>> out;
  auto alone = [&](const std::vector<TableKey>& keys) {
    for (const auto& k : keys) out.push_back({k, {}});
  };
  alone(tableKeys("", AppearanceSection::kTable));
  alone(tableKeys("", LibrarySection::kTable));
  alone(tableKeys("", IntelligenceSection::kTable));
  alone(tableKeys("", SyncSection::kTable));
  alone(tableKeys("", GallerySection::kLayoutTable));
  for (auto deviceClass : kDeviceClasses) {
    alone(tableKeys(classPrefix(deviceClass), GallerySection::kTable));
    // An override is only looked for through its field key.
    auto overrideKeys = tableKeys(classPrefix(deviceClass) + ".sort_override.al", GallerySection::kSortOverrideTable);
    for (const auto& k : overrideKeys) {
      Seeds siblings;
      for (const auto& other : overrideKeys)
        if (other.key != k.key) siblings.emplace_back(other.key, other.right);
      out.push_back({k, siblings});
    }
  }
  return out;
}

TEST(SettingsTables, NoTwoSettingsShareAKey) {
  std::map<std::string, int> seen;
  for (const auto& [k, seeds] : everyStoredKey()) ++seen[k.key];
  seen[std::string(settings::SyncSection::kCrashReportingEnabled.key)] += 1;
  for (const auto& [key, count] : seen) EXPECT_EQ(count, 1) << key;
}

// The store converts no kinds: whichever key holds a value of another kind,
// the load fails, and a value of its own kind loads. The kinds are checked on
// the way out of the store, so a store in memory shows it.
TEST_F(Settings, EveryKeyOfTheWrongKindFailsTheLoad) {
  for (const auto& [k, seeds] : everyStoredKey()) {
    SCOPED_TRACE(k.key);
    store = std::make_shared<MemoryPreferencesStore>();
    for (const auto& [key, value] : seeds) store->seed(key, value);
    store->seed(k.key, k.right);
    EXPECT_NO_THROW(run(makeProvider()->load()));
    store->seed(k.key, k.wrong);
    EXPECT_THROW(run(makeProvider()->load()), PreferenceKindError);
  }
}

}  // namespace
}  // namespace lumarex::testing
