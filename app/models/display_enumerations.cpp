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

namespace {
struct TileBounds {
  double min;
  double max;
};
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
  if (width >= 900) return DeviceClass::tablet;
  return DeviceClass::mobile;
}

}  // namespace lumarex
