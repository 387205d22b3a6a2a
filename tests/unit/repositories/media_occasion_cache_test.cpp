/*
 * Checks a cache that keeps one set of media occasions as a single JSON text in a box. Writing
 * replaces the entry under the key "current", and reading returns it only when the caller's
 * fingerprint equals the stored one. The tests go around the cache to plant or inspect that text,
 * then ask the cache what it makes of it. Full reads are strict about the occasions and the home,
 * whereas listing trip ids picks out whatever is usable and needs no fingerprint.
 */
#include "repositories/media_occasion_cache.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/async.hpp"
#include "storage/box_store/box_store.hpp"
#include "storage/instance/app_box_opener.hpp"
#include "storage/instance/app_instance_lock.hpp"
#include "support/time_zone.hpp"

namespace lumarex {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The cache over a real box in a folder of the test's own.
class MediaOccasionCacheTest : public ::testing::Test {
 protected:
  // The cache member already exists when this runs, so the root has to be set here, before a test
  // makes its first call on it.
  void SetUp() override {
    char pattern[] = "/tmp/lumarex-occasion-cache-XXXXXX";
    dir_ = mkdtemp(pattern);
    opener_.rootAt(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Puts raw text under the box name and key the cache uses, replacing the former entry, so that
  // texts the cache would not write itself can be tried.
  void store(const std::string& text) {
    auto box = runUntilComplete(opener_.open("media_occasions"));
    runUntilComplete(box->put(std::string("current"), BoxValue(text)));
  }
  // Needs an entry that holds text: std::get throws when the value is of another kind.
  std::string stored() {
    auto box = runUntilComplete(opener_.open("media_occasions"));
    return std::get<std::string>(box->get(std::string("current"))->data);
  }

  // Start and end are the same moment, and the single item id derives from the occasion's id:
  // "occ:-1" gives "al::occ:-1".
  static MediaOccasion occasion(const std::string& id, OccasionKind kind, std::int64_t ms) {
    MediaOccasion o;
    o.id = id;
    o.kind = kind;
    o.itemIds = {"al::" + id};
    o.start = localtime::Moment{milliseconds(ms)};
    o.end = o.start;
    return o;
  }

  // The stored times are local and carry no offset, so the expected text depends on the zone.
  // Berlin was one hour ahead of UTC in January 1970, which turns 86,400,000 ms into 01:00 on 2
  // January.
  testing::ScopedTimeZone zone_{"Europe/Berlin"};
  fs::path dir_;
  AppInstanceLock lock_;
  AppBoxOpener opener_{lock_};
  // Comes last because it is built on the opener, which in turn is built on the lock.
  MediaOccasionCache cache_{opener_};
};

TEST_F(MediaOccasionCacheTest, WritesOneEntryAndReadsItBackForItsFingerprintOnly) {
  MediaOccasion trip = occasion("occ:86400000", OccasionKind::trip, 86'400'000);
  trip.towns = {"Wien"};
  trip.countries = {"AT"};
  trip.locatedCount = 1;
  trip.townCounts = {{"Wien", 1}};
  // The event lies one millisecond before the epoch, so its time has to round down to 00:59:59.999
  // instead of towards zero.
  const CachedOccasions cached{{trip, occasion("occ:-1", OccasionKind::event, -1)},
                               HomeLocation{52.0, 1e-7, 21, MediaPlaceName{"Berlin", "", "DE", "Germany"}},
                               "v2:2:1:1:86400000:id=ff"};
  runUntilComplete(cache_.write(cached));
  // Compares the exact text, so key order and number form count too: 52.0 keeps its decimal. The
  // event shows that empty towns, countries and town counts are left out, while a located count of
  // 0 is still written.
  EXPECT_EQ(stored(), R"({"fingerprint":"v2:2:1:1:86400000:id=ff",)"
                      R"("home":{"lat":52.0,"lon":1e-7,"days":21,"place":{"t":"Berlin","c":"DE","n":"Germany"}},)"
                      R"("occasions":[{"id":"occ:86400000","k":"trip","i":["al::occ:86400000"],)"
                      R"("s":"1970-01-02T01:00:00.000","e":"1970-01-02T01:00:00.000","t":["Wien"],"c":["AT"],"l":1,)"
                      R"("tc":{"Wien":1}},{"id":"occ:-1","k":"event","i":["al::occ:-1"],)"
                      R"("s":"1970-01-01T00:59:59.999","e":"1970-01-01T00:59:59.999","l":0}]})");
  EXPECT_EQ(runUntilComplete(cache_.read(cached.fingerprint)), cached);
  // Differs from the stored fingerprint in the last character only, which is enough for a miss.
  EXPECT_EQ(runUntilComplete(cache_.read("v2:2:1:1:86400000:id=fe")), std::nullopt);
  EXPECT_EQ(runUntilComplete(cache_.cachedTripIds()), (std::vector<std::string>{"occ:86400000"}));

  // A second cache on the same box sees the same entry; clear empties it.
  MediaOccasionCache other(opener_);
  EXPECT_EQ(runUntilComplete(other.read(cached.fingerprint)), cached);
  runUntilComplete(other.clear());
  // The clearing went through the other cache, so this one must look at the box again and not
  // answer from its earlier read.
  EXPECT_EQ(runUntilComplete(cache_.read(cached.fingerprint)), std::nullopt);
  EXPECT_TRUE(runUntilComplete(cache_.cachedTripIds()).empty());
}

TEST_F(MediaOccasionCacheTest, AnythingThatDoesNotReadIsAMiss) {
  // The least an occasion here carries to be read: id, kind, start and end, without item ids or
  // counts.
  const std::string good = R"({"id":"occ:1","k":"trip","s":"2024-05-10T10:00:00.000","e":"2024-05-10T11:00:00.000"})";
  struct Case {
    const char* name;
    std::string text;
    bool hit;
  };
  // One unreadable occasion loses the entire entry, even next to a good one. A home may be absent
  // or null, but otherwise must be an object with its latitude. Unknown members are skipped, yet a
  // hundred nested lists inside one still make a miss. Item ids and town counts are lenient: parts
  // of the wrong kind do not spoil the entry. The last text is complete JSON followed by a zero
  // byte, so the reader has to look beyond the closing brace.
  const std::vector<Case> cases = {
      {"well formed, home null", R"({"fingerprint":"f","home":null,"occasions":[)" + good + "]}", true},
      {"no home key", R"({"fingerprint":"f","occasions":[]})", true},
      {"one unknown kind",
       R"({"fingerprint":"f","home":null,"occasions":[)" + good +
           R"(,{"id":"occ:2","k":"outing","s":"2024-05-10","e":"2024-05-10"}]})",
       false},
      {"an element that is no object", R"({"fingerprint":"f","occasions":[)" + good + ",3]}", false},
      {"home is a text", R"({"fingerprint":"f","home":"Berlin","occasions":[]})", false},
      {"home without lat", R"({"fingerprint":"f","home":{"lon":1},"occasions":[]})", false},
      {"occasions not a list", R"({"fingerprint":"f","occasions":{}})", false},
      {"fingerprint differs", R"({"fingerprint":"F","occasions":[]})", false},
      {"fingerprint not a text", R"({"fingerprint":1,"occasions":[]})", false},
      {"not JSON", R"({"fingerprint":"f","occasions":[)", false},
      {"not an object", R"(["f"])", false},
      {"a text alone", R"("f")", false},
      {"members it does not know",
       R"({"v":{"a":[1,{"b":[]}]},"fingerprint":"f","x":[[]],"y":3,"occasions":[)" + good + "]}", true},
      {"item ids of other kinds and nested lists",
       R"({"fingerprint":"f","occasions":[{"id":"occ:1","k":"trip","i":["a",1,["b",{"c":"d"}],null,"e"],)"
       R"("s":"2024-05-10T10:00:00.000","e":"2024-05-10T11:00:00.000","tc":{"Wien":{"x":1},"Linz":2}}]})",
       true},
      {"item ids that are no list",
       R"({"fingerprint":"f","occasions":[{"id":"occ:1","k":"trip","i":{"a":"b"},)"
       R"("s":"2024-05-10T10:00:00.000","e":"2024-05-10T11:00:00.000"}]})",
       true},
      {"home an empty list", R"({"fingerprint":"f","home":[],"occasions":[]})", false},
      {"an element that is a list", R"({"fingerprint":"f","occasions":[[]]})", false},
      {"nested deeper than our own JSON",
       R"({"fingerprint":"f","x":)" + std::string(100, '[') + std::string(100, ']') + R"(,"occasions":[]})", false},
      {"a NUL byte", std::string(R"({"fingerprint":"f","occasions":[]})") + '\0', false},
  };
  for (const auto& c : cases) {
    store(c.text);
    EXPECT_EQ(runUntilComplete(cache_.read("f")).has_value(), c.hit) << c.name;
  }
  // The result is dereferenced without a check against the end, so this name must stay the same as
  // the one in the table.
  store(std::find_if(cases.begin(), cases.end(), [](const Case& c) {
          return std::string(c.name) == "item ids of other kinds and nested lists";
        })->text);
  const auto read = runUntilComplete(cache_.read("f"));
  // Stops the test here on a miss, since the lines below index into the occasions.
  ASSERT_TRUE(read && read->occasions.size() == 1);
  EXPECT_EQ(read->occasions[0].itemIds, (std::vector<std::string>{"a", "e"})) << "only the texts of the list";
  // The count for Wien is an object and is dropped alone; Linz keeps its 2.
  EXPECT_EQ(read->occasions[0].townCounts, (std::map<std::string, std::int64_t>{{"Linz", 2}}));
}

// The listing is looser than a full read: one bad element costs only itself, not the whole entry.
TEST_F(MediaOccasionCacheTest, TripIdsSkipWhatDoesNotReadAndNeverFail) {
  EXPECT_TRUE(runUntilComplete(cache_.cachedTripIds()).empty()) << "empty box";
  store(R"({"fingerprint":"old","occasions":[{"id":"occ:1","k":"trip"},3,{"id":2,"k":"trip"},)"
        R"({"id":"occ:3","k":"event"},{"k":"trip"},{"id":"occ:4","k":"trip","s":"broken"}]})");
  // "occ:1" has no times and "occ:4" a broken start, yet both count because only id and kind
  // matter here. The bare 3, the numeric id, the event and the trip without an id drop out.
  EXPECT_EQ(runUntilComplete(cache_.cachedTripIds()), (std::vector<std::string>{"occ:1", "occ:4"}));
  for (const char* text : {"not json", R"({"occasions":{}})", "[]"}) {
    store(text);
    EXPECT_TRUE(runUntilComplete(cache_.cachedTripIds()).empty()) << text;
  }
  // An entry of another kind than text.
  auto box = runUntilComplete(opener_.open("media_occasions"));
  runUntilComplete(box->put(std::string("current"), BoxValue(7)));
  EXPECT_TRUE(runUntilComplete(cache_.cachedTripIds()).empty());
  // A value of the wrong kind gives the same result as a missing entry, so callers have a single
  // case to handle.
  EXPECT_EQ(runUntilComplete(cache_.read("f")), std::nullopt);
}

}  // namespace
}  // namespace lumarex
