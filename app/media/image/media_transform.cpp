/*
 * Gives each edit, method and failure a fixed text made of type name, dot and value name. The
 * failure text also ends up inside the message of MediaTransformException.
 */
#include "media/image/media_transform.hpp"

namespace lumarex {

std::string toString(MediaTransform transform) {
  switch (transform) {
    case MediaTransform::rotateLeft:
      return "MediaTransform.rotateLeft";
    case MediaTransform::rotateRight:
      return "MediaTransform.rotateRight";
    case MediaTransform::rotate180:
      return "MediaTransform.rotate180";
    case MediaTransform::flipHorizontal:
      return "MediaTransform.flipHorizontal";
    case MediaTransform::flipVertical:
      return "MediaTransform.flipVertical";
  }
  // Reached only by a value outside the enum. With no default in the switch, compilers can warn
  // when a new edit lacks its case.
  return "MediaTransform.rotateLeft";
}

std::string toString(MediaTransformMethod method) {
  // Whatever is not losslessHeader reads as reencoded, so a third method would need its own
  // branch.
  return method == MediaTransformMethod::losslessHeader ? "MediaTransformMethod.losslessHeader"
                                                        : "MediaTransformMethod.reencoded";
}

std::string toString(MediaTransformFailure failure) {
  switch (failure) {
    case MediaTransformFailure::notAllowed:
      return "MediaTransformFailure.notAllowed";
    case MediaTransformFailure::unreadable:
      return "MediaTransformFailure.unreadable";
    case MediaTransformFailure::tooLarge:
      return "MediaTransformFailure.tooLarge";
    case MediaTransformFailure::failed:
      return "MediaTransformFailure.failed";
  }
  return "MediaTransformFailure.failed";
}

}  // namespace lumarex
