/*
 * Pins down how display settings are stored and read back as text, and the small calculations that
 * hang on those values: theme, viewer colours, tile widths, timer lengths, screen classes, column
 * counts and preference copies. The storage checks share one template helper, which is handed the
 * expected texts in declaration order together with the fallback. Later tests walk values() and
 * take their expectations either from the stored text itself or from the enumerator's position, so
 * reordering an enumeration affects more than one test. The tests share no state and can run in
 * any order.
 */
#include "models/display_enumerations.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/gallery_preferences.hpp"
#include "screen_logic/layout/auto_grid_columns.hpp"

namespace lumarex {
namespace {

// Every value's stored text, in declaration order, and the default that any
// other text reads as.
template <typename E>
void expectStorage(const std::vector<std::string>& names, E fallback) {
  using S = EnumStorage<E>;
  // The loop below indexes the enumeration with positions taken from the table, so a differing
  // size has to stop here. ASSERT returns from this helper only; the enumerations checked after it
  // still run.
  ASSERT_EQ(S::size, names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    // The value is fetched by position, so swapping two enumerators fails here even when their
    // texts stay the same.
    E value = S::value(i);
    EXPECT_EQ(storageName(value), names[i]);
    EXPECT_EQ(S::fromStorage(names[i]), value);
    // Letter case and surrounding spaces count.
    std::string upper = names[i];
    // toupper is undefined for negative values, which a plain char can hold, hence the cast to
    // unsigned char first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A text without letters, such as "3", is the same in upper case and rightly still reads as
    // its own value, so it is left out.
    if (upper != names[i]) {
      EXPECT_EQ(S::fromStorage(upper), fallback);
    }
    // For the fallback's own text this passes whether or not the space is accepted; the other
    // texts in the table make the check count.
    EXPECT_EQ(S::fromStorage(" " + names[i]), fallback);
    EXPECT_EQ(S::fromStorage(names[i] + " "), fallback);
  }
  // A missing, an empty and an unrecognised text all give the fallback, so reading has no failure
  // to handle.
  EXPECT_EQ(S::fromStorage(std::nullopt), fallback);
  EXPECT_EQ(S::fromStorage(""), fallback);
  EXPECT_EQ(S::fromStorage("unknown"), fallback);
}

TEST(DisplayEnumerations, StorageNamesAndDefaults) {
  expectStorage<AppThemeVariant>(
      {"system", "light", "dark", "midnight", "cream", "black", "true_black", "high_contrast"},
      AppThemeVariant::system);
  expectStorage<MediaViewerBackground>({"white", "cream", "grey", "dark_grey", "black"}, MediaViewerBackground::black);
  expectStorage<CollectionViewMode>({"grid", "list"}, CollectionViewMode::grid);
  expectStorage<GridLayoutStyle>({"standard", "masonry", "masonry_width", "masonry_mixed"}, GridLayoutStyle::standard);
  // The fallback is the second value here, so a default cannot be taken to be the enumerator at
  // position 0.
  expectStorage<AutomaticColumnSize>({"small", "medium_small", "medium", "medium_large", "big"},
                                     AutomaticColumnSize::mediumSmall);
  expectStorage<AlbumMediaSortField>({"date_taken_then_modified", "modified_date", "date_taken", "size", "name"},
                                     AlbumMediaSortField::modifiedDate);
  expectStorage<SortDirection>({"ascending", "descending"}, SortDirection::descending);
  expectStorage<AlbumThumbnailOverlayMode>({"none", "custom"}, AlbumThumbnailOverlayMode::none);
  expectStorage<MediaViewerCutoutMode>({"avoid", "media_only", "edge_to_edge"}, MediaViewerCutoutMode::mediaOnly);
  expectStorage<MediaViewerRotationMode>({"system", "portrait", "landscape", "sensor"},
                                         MediaViewerRotationMode::system);
  expectStorage<MediaViewerOverlayTimeout>({"never", "2s", "5s", "10s", "30s", "60s"},
                                           MediaViewerOverlayTimeout::seconds10);
  expectStorage<MediaViewerOverlayStart>({"visible", "hidden"}, MediaViewerOverlayStart::visible);
  expectStorage<MediaViewerSlideshowInterval>({"2s", "5s", "10s", "20s", "30s", "45s", "60s"},
                                              MediaViewerSlideshowInterval::seconds5);
  expectStorage<MediaViewerSlideshowTransition>({"slide", "fade", "zoom_in", "zoom_out"},
                                                MediaViewerSlideshowTransition::slide);
  expectStorage<MediaViewerScreenAwakeMode>({"system", "10s", "30s", "60s", "600s", "indefinitely"},
                                            MediaViewerScreenAwakeMode::system);
  expectStorage<PhotoBookPageTone>({"light", "dark"}, PhotoBookPageTone::light);
  expectStorage<PhotoBookLayoutMode>({"auto", "single"}, PhotoBookLayoutMode::automatic);
  expectStorage<PhotoBookPagePadding>({"1", "2", "3", "4", "5"}, PhotoBookPagePadding::level3);
}

// Stored texts and enumerator names overlap without matching: "black" is the text of darker, while
// the enumerator black is stored as "true_black". Renaming an enumerator must therefore leave its
// stored text alone. "darker" is no stored text at all and falls back to system.
TEST(DisplayEnumerations, ThemeNamesThatLookLikeValueNames) {
  EXPECT_EQ(AppThemeVariantStorage::fromStorage("black"), AppThemeVariant::darker);
  EXPECT_EQ(AppThemeVariantStorage::fromStorage("true_black"), AppThemeVariant::black);
  EXPECT_EQ(AppThemeVariantStorage::fromStorage("darker"), AppThemeVariant::system);
  // The stored text is "10s"; "seconds10" gives seconds10 only because that is the fallback. The
  // next line shows it plainly: "seconds60" comes back as seconds5.
  EXPECT_EQ(MediaViewerOverlayTimeoutStorage::fromStorage("seconds10"), MediaViewerOverlayTimeout::seconds10);
  EXPECT_EQ(MediaViewerSlideshowIntervalStorage::fromStorage("seconds60"), MediaViewerSlideshowInterval::seconds5);
  EXPECT_EQ(PhotoBookLayoutModeStorage::fromStorage("singlePage"), PhotoBookLayoutMode::automatic);
}

TEST(DisplayEnumerations, SystemThemeIsLightOrMidnightNeverDark) {
  EXPECT_EQ(resolveThemeVariant(AppThemeVariant::system, Brightness::dark), AppThemeVariant::midnight);
  EXPECT_EQ(resolveThemeVariant(AppThemeVariant::system, Brightness::light), AppThemeVariant::light);
  for (auto v : AppThemeVariantStorage::values()) {
    // system is the one value that gets replaced; the others must come back unchanged under either
    // brightness.
    if (v == AppThemeVariant::system) continue;
    EXPECT_EQ(resolveThemeVariant(v, Brightness::dark), v);
    EXPECT_EQ(resolveThemeVariant(v, Brightness::light), v);
  }
}

TEST(DisplayEnumerations, BackgroundColoursAndTileBounds) {
  EXPECT_EQ(mediaViewerBackgroundColor(MediaViewerBackground::white), 0xFFFFFFFFu);
  EXPECT_EQ(mediaViewerBackgroundColor(MediaViewerBackground::cream), 0xFFF4EFE4u);
  EXPECT_EQ(mediaViewerBackgroundColor(MediaViewerBackground::grey), 0xFF9AA0A6u);
  EXPECT_EQ(mediaViewerBackgroundColor(MediaViewerBackground::darkGrey), 0xFF3C4043u);
  EXPECT_EQ(mediaViewerBackgroundColor(MediaViewerBackground::black), 0xFF000000u);
  // Rows are {min, max} and are picked by the enumerator's number, so they must follow declaration
  // order: mediumSmall is 1 and gets {125, 200}. The index is unchecked, so a new size needs a new
  // row here.
  const std::vector<std::pair<double, double>> bounds{{100, 150}, {125, 200}, {150, 250}, {200, 300}, {250, 350}};
  for (auto size : AutomaticColumnSizeStorage::values()) {
    auto [min, max] = bounds[static_cast<std::size_t>(size)];
    EXPECT_EQ(minTileWidth(size), min);
    EXPECT_EQ(maxTileWidth(size), max);
  }
}

// The seconds a stored text such as "30s" names; none for a text of words.
std::optional<std::chrono::milliseconds> secondsNamed(std::string_view stored) {
  // "never", "system" and "indefinitely" stop here because they do not end in s; a lone "s" has no
  // number in front of it.
  if (!stored.ends_with('s') || stored.size() < 2) return std::nullopt;
  int seconds = 0;
  for (char c : stored.substr(0, stored.size() - 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    // For "30s" this goes 0, 3, 30.
    seconds = seconds * 10 + (c - '0');
  }
  return std::chrono::seconds(seconds);
}

// Each time the viewer and the book use is the one its stored text names.
TEST(DisplayEnumerations, ViewerTimesAreTheOnesTheirStoredTextsName) {
  // For "never" both sides are empty: no timeout is expressed as no duration, not as zero.
  for (const auto timeout : MediaViewerOverlayTimeoutStorage::values()) {
    SCOPED_TRACE(storageName(timeout));
    EXPECT_EQ(overlayTimeoutDuration(timeout), secondsNamed(storageName(timeout)));
  }
  for (const auto interval : MediaViewerSlideshowIntervalStorage::values()) {
    SCOPED_TRACE(storageName(interval));
    // Unlike the other two enumerations, this one has no value without a time. The next line
    // dereferences the result, so an empty one must stop the test.
    ASSERT_TRUE(secondsNamed(storageName(interval)));
    EXPECT_EQ(slideshowIntervalDuration(interval), *secondsNamed(storageName(interval)));
  }
  // "system" and "indefinitely" both expect no duration, so a caller has to tell them apart by the
  // mode itself.
  for (const auto mode : MediaViewerScreenAwakeModeStorage::values()) {
    SCOPED_TRACE(storageName(mode));
    EXPECT_EQ(screenAwakeDuration(mode), secondsNamed(storageName(mode)));
  }
}

// 900 and 1280 already belong to the larger class. Comparisons with NaN are false, so mobile must
// be what remains when no threshold is reached; asking for "less than 900" first would let NaN
// through to a larger class.
TEST(DeviceClass, WidthThresholdsAreInclusive) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, DeviceClass>> cases{
      {0, DeviceClass::mobile},     {899, DeviceClass::mobile},   {899.99, DeviceClass::mobile},
      {900, DeviceClass::tablet},   {1279, DeviceClass::tablet},  {1279.9, DeviceClass::tablet},
      {1280, DeviceClass::desktop}, {5000, DeviceClass::desktop}, {nan, DeviceClass::mobile},
      {-inf, DeviceClass::mobile},  {inf, DeviceClass::desktop},  {-1, DeviceClass::mobile},
  };
  for (auto [width, expected] : cases) EXPECT_EQ(deviceClassForWidth(width), expected) << width;
  EXPECT_EQ(deviceClassName(DeviceClass::mobile), "mobile");
  EXPECT_EQ(deviceClassName(DeviceClass::tablet), "tablet");
  EXPECT_EQ(deviceClassName(DeviceClass::desktop), "desktop");
}

TEST(AutoGridColumns, CountsAtTheBoundaries) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    AutomaticColumnSize size;
    double available;
    int columns;
  };
  // The counts follow from a gap of 1 between columns: n columns are (available - (n - 1)) / n
  // wide, and the largest n whose width lies within the bounds wins. Small at 1000 gives 9, as 992
  // / 9 is about 110 while 991 / 10 = 99.1 is below 100. Big at 720 has no fit, 359.5 for two and
  // about 239 for three, so it falls back to one column.
  const std::vector<Case> cases{
      {AutomaticColumnSize::small, 1000, 9},
      {AutomaticColumnSize::big, 600, 2},
      {AutomaticColumnSize::big, 720, 1},
      {AutomaticColumnSize::big, 240, 1},
      {AutomaticColumnSize::big, 250, 1},
      {AutomaticColumnSize::big, 350, 1},
      {AutomaticColumnSize::big, 500, 1},  // 2 columns of 249.5 are too narrow
      {AutomaticColumnSize::big, 501, 2},  // 2 columns of 250
      {AutomaticColumnSize::big, 701, 2},  // 2 columns of exactly 350
      {AutomaticColumnSize::big, 702, 1},  // 2 columns of 350.5 are too wide
      {AutomaticColumnSize::big, 751, 1},
      {AutomaticColumnSize::big, 752, 3},  // 3 columns of 250
      {AutomaticColumnSize::mediumSmall, 0, 1},
      {AutomaticColumnSize::mediumSmall, -20, 1},
      {AutomaticColumnSize::mediumSmall, inf, 1},
      {AutomaticColumnSize::mediumSmall, std::numeric_limits<double>::quiet_NaN(), 1},
      {AutomaticColumnSize::small, 1e12, 1},  // far too wide for any count: one column, found at once
  };
  for (const auto& c : cases) {
    // The maximum goes in before the minimum; both are doubles, so swapping them would still
    // compile.
    EXPECT_EQ(ui::resolveAutoGridColumns(maxTileWidth(c.size), minTileWidth(c.size), c.available), c.columns)
        << storageName(c.size) << " at " << c.available;
  }
}

TEST(GalleryPreferences, CopyWithReplacesOnlyWhatIsGiven) {
  const GalleryPreferences base = kBuiltInGalleryPreferences;
  EXPECT_EQ(base.copyWith({.columns = 4}).columns, 4);
  // The clear flag wins over a value given in the same call.
  EXPECT_EQ(base.copyWith({.columns = 4, .clearColumns = true}).columns, std::nullopt);
  auto fixed = base.copyWith({.columns = 5, .albumListColumns = 2});
  // A field left out means "keep", so it cannot also mean "reset to none"; that is why the
  // optional counts have separate clear flags.
  EXPECT_EQ(fixed.copyWith({}).columns, 5);
  EXPECT_EQ(fixed.copyWith({.clearAlbumListColumns = true}).albumListColumns, std::nullopt);
  EXPECT_EQ(fixed.copyWith({.clearAlbumListColumns = true}).columns, 5);
  auto changed = base.copyWith({.gridStyle = GridLayoutStyle::masonry, .albumThumbnailOverlayShowSize = false});
  EXPECT_EQ(changed.gridStyle, GridLayoutStyle::masonry);
  EXPECT_FALSE(changed.albumThumbnailOverlayShowSize);
  // Putting the two changed fields back must give a value equal to the whole base, which shows
  // that neither copy disturbed another compared field.
  EXPECT_EQ(changed.copyWith({.gridStyle = GridLayoutStyle::standard, .albumThumbnailOverlayShowSize = true}), base);
}

}  // namespace
}  // namespace lumarex
