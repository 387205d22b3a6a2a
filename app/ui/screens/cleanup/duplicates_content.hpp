#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "screen_logic/cleanup/cleanup_rules.hpp"
#include "screen_logic/cleanup/duplicates_results.hpp"
#include "screen_logic/cleanup/removal_safety.hpp"
#include "services/intelligence/similar_media_coordinator.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/widgets/local_image_views.hpp"

namespace lumarex {
class AlbumsProvider;
class IoLocalSyncFileAccess;
}  // namespace lumarex

namespace lumarex::ui {

// One similar media search over the given items; with `lookAlike` the
// pictures are compared as well as the bytes.
using DuplicatesSearchRun = std::function<Task<std::vector<SimilarMediaGroup>>(
    std::vector<AlbumMediaItem> items, bool lookAlike, IsCancelled isCancelled,
    std::function<void(const SimilarMediaProgress&)> onProgress)>;

// The search over the device's files and the hash store; the look-alike
// search hashes pictures only when a source is given. What it is given
// outlives every search.
DuplicatesSearchRun similarSearchOver(const IoLocalSyncFileAccess& files, MediaHashRepository& hashes,
                                      SingleHashSource perceptualHash, BatchHashSource perceptualHashBatch,
                                      int thumbnailLevel);

struct DuplicatesContentServices {
  AlbumsProvider& albums;
  DuplicatesSearchRun search;
  LocalImageViewServices images;
  LocaleScope& scope;
  NavigatorKey key;
};

// The duplicates screen: a choice of search (the same file, or pictures that
// look alike too), its progress with Stop, then the groups of copies with
// ticks, the two select rules and the remove bar. Only copies that really
// free space go, each group's kept file never, and only after a last look
// that neither the copy nor its keeper changed on disk; they go to the
// library's private trash. Its work runs in its task scope: once it is gone,
// nothing lands and a running search stops.
class DuplicatesContent : public Gtk::Box {
 public:
  enum class Stage { choosing, running, results };

  DuplicatesContent(DuplicatesContentServices services, std::function<void()> onClose);
  ~DuplicatesContent() override;

  Stage stage() const { return stage_; }
  bool stopped() const { return stopped_; }
  bool deleting() const { return deleting_; }
  const cleanup::DuplicatesResults& results() const { return results_; }
  const std::vector<std::string>& selectedIds() const { return selectedIds_; }

  void start(bool lookAlike);
  void toggle(const AlbumMediaItem& item, bool ticked);
  void selectAll();
  void selectNone();
  void requestStop();

 private:
  Task<void> search(bool lookAlike);
  Task<void> remove();
  void onProgress(const SimilarMediaProgress& progress);
  void adoptGroups(const std::vector<SimilarMediaGroup>& groups);
  void showBody();
  void updateRunning();
  void updateSelection();
  void buildDeleteBar();
  void showMessage(std::string text);
  std::unique_ptr<Gtk::Widget> buildChooser();
  Gtk::Widget* buildChoiceCard(bool lookAlike);
  std::unique_ptr<Gtk::Widget> buildRunning();
  std::unique_ptr<Gtk::Widget> buildEmpty();
  std::unique_ptr<Gtk::Widget> buildResults();

  DuplicatesContentServices services_;
  std::function<void()> onClose_;
  Stage stage_ = Stage::choosing;
  cleanup::ProgressThrottle progress_;
  bool cancelRequested_ = false;
  bool stopped_ = false;
  cleanup::DuplicatesResults results_;
  std::vector<std::string> selectedIds_;
  // The files as they were when the groups were shown: a copy or keeper
  // that changed since is left alone.
  cleanup::FileStamps listed_;
  bool deleting_ = false;
  std::size_t deleteDone_ = 0;
  std::size_t deleteTotal_ = 0;

  Gtk::Box bodySlot_{Gtk::ORIENTATION_VERTICAL, 0};
  std::unique_ptr<Gtk::Widget> bodyWidget_;
  // Parts of the shown body that follow progress and ticks.
  Gtk::ProgressBar* bar_ = nullptr;
  Gtk::Label* phase_ = nullptr;
  Gtk::Label* counted_ = nullptr;
  Gtk::Button* stop_ = nullptr;
  Gtk::Button* selectAll_ = nullptr;
  Gtk::Button* selectNone_ = nullptr;
  Gtk::Box* deleteBar_ = nullptr;
  sigc::connection localeChanged_;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
