/*
 * Wraps one item in an overlay that holds either a video player or a zoomable picture, with an
 * optional caption on top. The choice is made once in the constructor; update passes new inputs to
 * the child that exists and does not switch between the two. Inputs are stored first and then
 * turned into the child's own page structure, so the first build and later updates go through the
 * same conversion.
 */
#include "ui/features/viewer/media_viewer_page.hpp"

#include <chrono>

namespace lumarex::ui {

MediaViewerPage::MediaViewerPage(LocaleScope& scope, LocalImageViewServices images, AlbumVideoServices* video,
                                 MediaViewerPageInputs inputs)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), scope_(scope), inputs_(std::move(inputs)) {
  set_name("media-viewer-page");
  callbacks_ = inputs_.callbacks;
  // A video item without video services takes the image branch as well, so exactly one of video_
  // and image_ is set from here on.
  if (inputs_.item.type == AlbumMediaType::video && video != nullptr) {
    video_ = std::make_unique<AlbumVideoPlayer>(scope_, *video, videoPage());
    layers_.add(*video_);
  } else {
    // Has to exist before image_, which is given a reference to it. The member order also destroys
    // image_ before failure_.
    failure_ = std::make_unique<MediaViewerFailure>(scope_);
    image_ = std::make_unique<ZoomableLocalFileImage>(images, surface_, *failure_, inputs_.item.path, imagePage());
    layers_.add(*image_);
  }
  pack_start(layers_, true, true);
  show_all_children();
}

MediaViewerPage::~MediaViewerPage() {
  if (caption_) static_cast<Gtk::Container&>(layers_).remove(*caption_);
}

void MediaViewerPage::setCaption(std::unique_ptr<MediaViewerCaption> caption) {
  // The old caption leaves the overlay before the assignment below destroys it. A null caption
  // just removes the old one.
  if (caption_) static_cast<Gtk::Container&>(layers_).remove(*caption_);
  caption_ = std::move(caption);
  if (!caption_) return;
  layers_.add_overlay(*caption_);
  // Lets pointer events through the caption to the picture or video under it.
  layers_.set_overlay_pass_through(*caption_, true);
  caption_->show();
}

ZoomableLocalFileImage::Page MediaViewerPage::imagePage() const {
  return {.aspectRatio = inputs_.item.aspectRatio,
          .modifiedTime = inputs_.item.modifiedAt.time_since_epoch().count(),
          .layoutActive = inputs_.isCurrent,
          .callbacks = &callbacks_,
          .carryPredictor = inputs_.carryPredictor,
          .screenWidth = inputs_.screenWidth,
          .screenHeight = inputs_.screenHeight,
          .placeholder = inputs_.placeholder};
}

AlbumVideoPage MediaViewerPage::videoPage() const {
  AlbumVideoPage page;
  page.item = inputs_.item;
  page.isCurrent = inputs_.isCurrent;
  page.controlsVisible = inputs_.controlsVisible;
  page.holdsPlayer = inputs_.holdsPlayer;
  page.onTap = inputs_.callbacks.onTap;
  page.onControlsInteraction = inputs_.onControlsInteraction;
  // Scrubbing reports through the same pair of callbacks as an interaction with the surface, so
  // the receiver of these handles both alike.
  page.onScrubStart = inputs_.callbacks.onInteractionStart;
  page.onScrubEnd = inputs_.callbacks.onInteractionEnd;
  page.surfaceCallbacks = inputs_.callbacks;
  page.carryPredictor = inputs_.carryPredictor;
  page.onControlsHeightChanged = inputs_.onControlsHeightChanged;
  return page;
}

void MediaViewerPage::update(MediaViewerPageInputs inputs) {
  // Compared before inputs_ is overwritten, since the old path is gone afterwards.
  const bool newPath = inputs.item.path != inputs_.item.path;
  inputs_ = std::move(inputs);
  // Assigned in place: the address given out by imagePage() stays the same and its holder sees the
  // new callbacks.
  callbacks_ = inputs_.callbacks;
  if (video_) {
    video_->update(videoPage());
  } else if (image_) {
    if (newPath) image_->setPath(inputs_.item.path);
    image_->setPage(imagePage());
  }
}

bool MediaViewerPage::settled() const {
  return !image_ || image_->settled();
}

bool MediaViewerPage::showsFailure() const {
  return image_ && image_->showsFailure();
}

}  // namespace lumarex::ui
