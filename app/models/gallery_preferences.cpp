/*
 * Makes a changed copy of the gallery preferences, leaving the original untouched. Present changes
 * overwrite their fields first, and the clear flags for the column counts are applied last.
 */
#include "models/gallery_preferences.hpp"

namespace lumarex {

namespace {
// An absent change keeps the field's value. Both arguments must agree on T, so this fits fields
// that always hold a value.
template <typename T>
void apply(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}
}  // namespace

GalleryPreferences GalleryPreferences::copyWith(const Changes& c) const {
  GalleryPreferences p = *this;
  apply(p.viewMode, c.viewMode);
  apply(p.gridStyle, c.gridStyle);
  apply(p.autoColumnSize, c.autoColumnSize);
  apply(p.albumListAutoColumnSize, c.albumListAutoColumnSize);
  apply(p.albumSortField, c.albumSortField);
  apply(p.albumSortDirection, c.albumSortDirection);
  apply(p.albumThumbnailOverlayMode, c.albumThumbnailOverlayMode);
  apply(p.albumThumbnailOverlayShowFileName, c.albumThumbnailOverlayShowFileName);
  apply(p.albumThumbnailOverlayShowType, c.albumThumbnailOverlayShowType);
  apply(p.albumThumbnailOverlayShowSize, c.albumThumbnailOverlayShowSize);
  apply(p.albumThumbnailOverlayShowDate, c.albumThumbnailOverlayShowDate);
  apply(p.mediaViewerCutoutMode, c.mediaViewerCutoutMode);
  apply(p.mediaViewerRotationMode, c.mediaViewerRotationMode);
  apply(p.mediaViewerOverlayTimeout, c.mediaViewerOverlayTimeout);
  apply(p.mediaViewerOverlayStart, c.mediaViewerOverlayStart);
  apply(p.mediaViewerSlideshowInterval, c.mediaViewerSlideshowInterval);
  apply(p.mediaViewerSlideshowTransition, c.mediaViewerSlideshowTransition);
  apply(p.mediaViewerScreenAwakeMode, c.mediaViewerScreenAwakeMode);
  apply(p.photoBookPageTone, c.photoBookPageTone);
  apply(p.photoBookLayoutMode, c.photoBookLayoutMode);
  apply(p.photoBookPagePadding, c.photoBookPagePadding);
  // The column counts are optional themselves, so an absent change can't also mean "remove the
  // count"; the separate clear flags do that.
  if (c.columns) p.columns = c.columns;
  if (c.albumListColumns) p.albumListColumns = c.albumListColumns;
  // Clearing comes after setting and therefore wins: a change with 4 columns and `clearColumns`
  // set ends with none.
  if (c.clearColumns) p.columns.reset();
  if (c.clearAlbumListColumns) p.albumListColumns.reset();
  return p;
}

}  // namespace lumarex
