/*
 * Maps the display settings' enumeration values to what the interface uses: colours, durations,
 * tile widths and names. Each mapping is a switch followed by a return that also covers a value
 * outside the enumeration. The device class goes the other way, from a measured width to an
 * enumeration value.
 */
#include "models/display_enumerations.hpp"

namespace lumarex {

std::uint32_t mediaViewerBackgroundColor(MediaViewerBackground background) {
  switch (background) {
    case MediaViewerBackground::white:
      return 0xFFFFFFFF;
    case MediaViewerBackground::cream:
      return 0xFFF4EFE4;
    case MediaViewerBackground::grey:
      return 0xFF9AA0A6;
    case MediaViewerBackground::darkGrey:
      return 0xFF3C4043;
    case MediaViewerBackground::black:
      break;
  }
  return 0xFF000000;
}

// None means that no timer should run, which differs from a duration of zero.
std::optional<std::chrono::milliseconds> overlayTimeoutDuration(MediaViewerOverlayTimeout timeout) {
  using namespace std::chrono_literals;
  switch (timeout) {
    case MediaViewerOverlayTimeout::never:
      return std::nullopt;
    case MediaViewerOverlayTimeout::seconds2:
      return 2s;
    case MediaViewerOverlayTimeout::seconds5:
      return 5s;
    case MediaViewerOverlayTimeout::seconds10:
      return 10s;
    case MediaViewerOverlayTimeout::seconds30:
      return 30s;
    case MediaViewerOverlayTimeout::minute1:
      return 60s;
  }
  return std::nullopt;
}

std::chrono::milliseconds slideshowIntervalDuration(MediaViewerSlideshowInterval interval) {
  using namespace std::chrono_literals;
  switch (interval) {
    case MediaViewerSlideshowInterval::seconds2:
      return 2s;
    case MediaViewerSlideshowInterval::seconds5:
      return 5s;
    case MediaViewerSlideshowInterval::seconds10:
      return 10s;
    case MediaViewerSlideshowInterval::seconds20:
      return 20s;
    case MediaViewerSlideshowInterval::seconds30:
      return 30s;
    case MediaViewerSlideshowInterval::seconds45:
      return 45s;
    case MediaViewerSlideshowInterval::seconds60:
      return 60s;
  }
  // The same value as the stored setting's fallback, `seconds5`.
  return 5s;
}

// `system` and `indefinitely` both give none although they mean opposite things, so a caller has
// to look at the mode itself to tell them apart.
std::optional<std::chrono::milliseconds> screenAwakeDuration(MediaViewerScreenAwakeMode mode) {
  using namespace std::chrono_literals;
  switch (mode) {
    case MediaViewerScreenAwakeMode::system:
    case MediaViewerScreenAwakeMode::indefinitely:
      return std::nullopt;
    case MediaViewerScreenAwakeMode::seconds10:
      return 10s;
    case MediaViewerScreenAwakeMode::seconds30:
      return 30s;
    case MediaViewerScreenAwakeMode::minute1:
      return 60s;
    case MediaViewerScreenAwakeMode::minutes10:
      return 600s;
  }
  return std::nullopt;
}

namespace {
struct TileBounds {
  double min;
  double max;
};
// Both bounds grow with each size, and neighbouring ranges overlap: `small` ends at 150 while
// `mediumSmall` starts at 125. `big` shares the final return with values outside the enumeration.
TileBounds tileBounds(AutomaticColumnSize size) {
  switch (size) {
    case AutomaticColumnSize::small:
      return {100, 150};
    case AutomaticColumnSize::mediumSmall:
      return {125, 200};
    case AutomaticColumnSize::medium:
      return {150, 250};
    case AutomaticColumnSize::mediumLarge:
      return {200, 300};
    case AutomaticColumnSize::big:
      break;
  }
  return {250, 350};
}
}  // namespace

double minTileWidth(AutomaticColumnSize size) {
  return tileBounds(size).min;
}
double maxTileWidth(AutomaticColumnSize size) {
  return tileBounds(size).max;
}

// These differ from the settings' stored texts: `modifiedDate` is "modifiedDate" here but
// "modified_date" there, so the two can't be swapped.
std::string_view sortFieldValueName(AlbumMediaSortField field) {
  switch (field) {
    case AlbumMediaSortField::dateTakenThenModified:
      return "dateTakenThenModified";
    case AlbumMediaSortField::modifiedDate:
      return "modifiedDate";
    case AlbumMediaSortField::dateTaken:
      return "dateTaken";
    case AlbumMediaSortField::size:
      return "size";
    case AlbumMediaSortField::name:
      return "name";
  }
  return "";
}

// Renaming a text here would change the preference keys built from it, and values saved under the
// old keys would no longer be found.
std::string_view deviceClassName(DeviceClass deviceClass) {
  switch (deviceClass) {
    case DeviceClass::mobile:
      return "mobile";
    case DeviceClass::tablet:
      return "tablet";
    case DeviceClass::desktop:
      break;
  }
  return "desktop";
}

DeviceClass deviceClassForWidth(double width) {
  // Comparisons with NaN are false, so a width that is not a number is mobile.
  if (width >= 1280) return DeviceClass::desktop;
  // The wider limit has to be tested first: 1000 fails it and is a tablet here, but with the tests
  // swapped 1400 would be a tablet too.
  if (width >= 900) return DeviceClass::tablet;
  return DeviceClass::mobile;
}

}  // namespace lumarex
