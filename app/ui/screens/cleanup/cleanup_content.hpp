#pragma once

#include <gtkmm/box.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/clock.hpp"
#include "core/generation.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "screen_logic/cleanup/cleanup_rules.hpp"
#include "services/intelligence/media_cleanup.hpp"
#include "ui/screens/cleanup/cleanup_review_content.hpp"
#include "ui/screens/cleanup/duplicates_content.hpp"

namespace lumarex {
class MediaViewCountRepository;
}

namespace lumarex::ui {

struct CleanupContentServices {
  CleanupReviewServices review;
  // Always with the look-alike stage.
  DuplicatesSearchRun search;
  MediaViewCountRepository& viewCounts;
  const Clock& clock;
  CleanupThresholds thresholds;
};

// "Free up space": suggestions of what to remove, most space first, each
// opening its review page. The similar media search runs once per opening,
// in the background with Stop, while the suggestions that need no search
// already show; a review's changes reload the library without a new search.
// A load or a search that fails says so and never claims a tidy library.
class CleanupContent : public Gtk::Box {
 public:
  CleanupContent(CleanupContentServices services, std::function<void()> onClose);
  ~CleanupContent() override;

  const std::optional<std::vector<CleanupSuggestion>>& suggestions() const { return suggestions_; }
  bool searching() const { return searching_; }
  bool failed() const { return failed_; }
  int loadsDone() const { return loadsDone_; }
  int searchesStarted() const { return searchesStarted_; }
  std::vector<cleanup::CleanupEntry> entries() const;

  void load(bool searchAfter);
  void requestStop();
  Task<void> review(CleanupSuggestion suggestion);

 private:
  Task<void> loadOnce(bool searchAfter);
  Task<void> search();
  void build();
  void showBody();

  CleanupContentServices services_;
  std::function<void()> onClose_;
  std::vector<AlbumMediaItem> items_;
  std::map<std::string, int> counts_;
  std::optional<localtime::Moment> trackingStartedAt_;
  std::vector<SimilarMediaGroup> similarGroups_;
  std::optional<std::vector<CleanupSuggestion>> suggestions_;
  cleanup::ReloadGate loads_;
  bool searching_ = false;
  bool searched_ = false;
  bool cancelRequested_ = false;
  bool failed_ = false;
  int loadsDone_ = 0;
  int searchesStarted_ = 0;
  cleanup::ProgressThrottle progress_;

  Gtk::Box bodySlot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<Gtk::Widget> bodyWidget_;
  sigc::connection localeChanged_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
