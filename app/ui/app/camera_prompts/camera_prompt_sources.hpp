#pragma once

#include <sigc++/sigc++.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/task.hpp"
#include "providers/neighbours/camera_import_prompt_source.hpp"

namespace lumarex::ui {

// One album of the account that may hold this device's camera photos.
struct CameraAlbumCandidate {
  std::string albumId;
  std::string title;
  std::int64_t photoCount = 0;
  bool operator==(const CameraAlbumCandidate&) const = default;
};

// The answer of the camera-album question: the chosen album, or none for a
// new camera album.
struct CameraAlbumQuestionAnswer {
  std::optional<std::string> albumId;
  bool operator==(const CameraAlbumQuestionAnswer&) const = default;
};

// What the camera-album question reads of the sync engine and tells it.
class CameraAlbumQuestionSource {
 public:
  virtual ~CameraAlbumQuestionSource() = default;
  virtual sigc::signal<void()>& signal_changed() = 0;
  virtual bool cameraAlbumQuestionDue() const = 0;
  // The candidates of the open question; empty when none is open.
  virtual std::vector<CameraAlbumCandidate> cameraAlbumCandidates() const = 0;
  virtual void noteCameraAlbumQuestionAsked() = 0;
  virtual Task<void> answerCameraAlbumQuestion(std::optional<std::string> albumId) = 0;
};

// What the sync engine reports of downloads in flight.
class MediaDownloadProgress {
 public:
  virtual ~MediaDownloadProgress() = default;
  virtual sigc::signal<void()>& signal_changed() = 0;
  virtual int downloadsInFlight() const = 0;
};

}  // namespace lumarex::ui
