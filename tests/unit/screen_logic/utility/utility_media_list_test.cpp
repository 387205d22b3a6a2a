// The utility media view's list rules: the summary over what is shown, the
// merge of what the viewer hands back, and the edits of item actions.
#include "screen_logic/utility/utility_media_list.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace lumarex::utility {
namespace {

// "a" an image, "v:a" a video; "a*" a changed record of "a".
AlbumMediaItem item(std::string spec) {
  AlbumMediaItem it;
  if (spec.starts_with("v:")) {
    it.type = AlbumMediaType::video;
    spec = spec.substr(2);
  }
  // The two marks are read independently, so "v:a*" gives a changed video with the id "a".
  if (spec.ends_with("*")) {
    spec.pop_back();
    it.fileName = "changed";
  }
  // The id has lost its marks, so "b" and "b*" are two records of the same item. The merge and the
  // edits rely on this to match them.
  it.id = spec;
  return it;
}

MediaItems items(const std::vector<std::string>& specs) {
  MediaItems list;
  for (const auto& spec : specs) list.push_back(item(spec));
  return list;
}

std::vector<std::string> specs(const MediaItems& list) {
  std::vector<std::string> out;
  // The reverse of items, except that the type is not written back: "v:b" comes out as "b".
  for (const auto& it : list) out.push_back(it.id + (it.fileName == "changed" ? "*" : ""));
  return out;
}

struct SummaryCase {
  std::string name;
  std::string language;
  // Absent means that nothing has been loaded yet, which is a different input from a loaded but
  // empty list.
  std::optional<std::vector<std::string>> shown;
  std::optional<std::string> summary;
};

void PrintTo(const SummaryCase& c, std::ostream* os) {
  *os << c.name;
}

class MediaSummaryTest : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(MediaSummaryTest, CountsWhatIsShown) {
  const auto& c = GetParam();
  std::optional<MediaItems> shown;
  if (c.shown) shown = items(*c.shown);
  // A list that has not been loaded is passed as a null pointer. The list itself stays in the
  // local optional, so the pointer is valid during the call.
  EXPECT_EQ(mediaSummary(lookupAppLocalizations(c.language), shown ? &*shown : nullptr), c.summary);
}

// A null pointer and an empty list both give no summary. Otherwise both kinds are named even when
// one is 0, and each number picks its own singular or plural.
INSTANTIATE_TEST_SUITE_P(Table, MediaSummaryTest,
                         ::testing::Values(SummaryCase{"NothingLoaded", "en", std::nullopt, std::nullopt},
                                           SummaryCase{"EmptyList", "en", std::vector<std::string>{}, std::nullopt},
                                           SummaryCase{"OneOfEach", "en", std::vector<std::string>{"a", "v:b"},
                                                       "2 items (1 photo, 1 video)"},
                                           SummaryCase{"PhotosOnly", "en", std::vector<std::string>{"a", "b", "c"},
                                                       "3 items (3 photos, 0 videos)"},
                                           SummaryCase{"OneVideo", "en", std::vector<std::string>{"v:a"},
                                                       "1 item (0 photos, 1 video)"}),
                         [](const auto& info) { return info.param.name; });

// loaded is the full list, shown the part that passed the filter and went to the viewer, and
// returned what the viewer handed back.
struct MergeCase {
  std::string name;
  std::vector<std::string> loaded;
  std::vector<std::string> shown;
  std::vector<std::string> returned;
  std::vector<std::string> merged;
};

void PrintTo(const MergeCase& c, std::ostream* os) {
  *os << c.name;
}

class ViewerMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(ViewerMergeTest, FoldsTheViewersListIntoTheLoadedOne) {
  const auto& c = GetParam();
  EXPECT_EQ(specs(mergeViewerResult(items(c.loaded), items(c.shown), items(c.returned))), c.merged);
}

// An item goes only if it was shown and did not come back. With a, h, b loaded and a, b shown, a
// return of b alone drops a but keeps h, which the viewer never had. Order and membership follow
// the loaded list, so "c*", "a" comes back as "a", "c*" and an unknown "x" is ignored.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewerMergeTest,
    ::testing::Values(
        MergeCase{"NothingChanged", {"a", "b", "c"}, {"a", "b", "c"}, {"a", "b", "c"}, {"a", "b", "c"}},
        MergeCase{"RemovedInTheViewerGoes", {"a", "b", "c"}, {"a", "b", "c"}, {"a", "c"}, {"a", "c"}},
        MergeCase{"ChangedKeepsItsPlace", {"a", "b", "c"}, {"a", "b", "c"}, {"a", "b*", "c"}, {"a", "b*", "c"}},
        MergeCase{"HiddenByTheFilterStays", {"a", "h", "b"}, {"a", "b"}, {"b"}, {"h", "b"}},
        MergeCase{"ViewerOrderDoesNotReorder", {"a", "b", "c"}, {"a", "b", "c"}, {"c*", "a"}, {"a", "c*"}},
        MergeCase{"NothingIsAdded", {"a"}, {"a"}, {"a", "x"}, {"a"}},
        MergeCase{"EverythingRemoved", {"a", "b"}, {"a", "b"}, {}, {}}),
    [](const auto& info) { return info.param.name; });

// With "b" listed twice, a replacement changes the first and leaves the second, while a removal
// drops both. Replacing an id that is not listed returns the list as it was and does not append.
TEST(ListedItemEdits, ReplaceTakesTheFirstEntryOnlyAndRemoveTakesEvery) {
  EXPECT_EQ(specs(replaceListedItem(items({"a", "b", "b"}), item("b*"))), (std::vector<std::string>{"a", "b*", "b"}));
  EXPECT_EQ(specs(replaceListedItem(items({"a"}), item("z*"))), (std::vector<std::string>{"a"}));
  EXPECT_EQ(specs(removeListedItem(items({"b", "a", "b"}), "b")), (std::vector<std::string>{"a"}));
}

TEST(ResultFilter, NarrowsOrPassesTheListThrough) {
  const ResultFilter videos = [](const MediaItems& all) {
    MediaItems kept;
    for (const auto& it : all)
      if (it.type == AlbumMediaType::video) kept.push_back(it);
    return kept;
  };
  EXPECT_EQ(specs(applyResultFilter(items({"a", "v:b"}), videos)), (std::vector<std::string>{"b"}));
  // An empty std::function means no filter. It has to be tested before use, since calling one
  // throws.
  EXPECT_EQ(specs(applyResultFilter(items({"a", "v:b"}), {})), (std::vector<std::string>{"a", "b"}));
  // The ids set both order and selection: "gone" has no item and is skipped, and "b" is left out
  // because it was not asked for.
  EXPECT_EQ(specs(itemsInOrder(items({"a", "b", "c"}), {"c", "gone", "a"})), (std::vector<std::string>{"c", "a"}));
}

}  // namespace
}  // namespace lumarex::utility
