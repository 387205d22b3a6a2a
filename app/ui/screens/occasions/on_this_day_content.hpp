#pragma once

#include <gtkmm/box.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/overlay.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/generation.hpp"
#include "core/local_time.hpp"
#include "core/task.hpp"
#include "core/task_scope.hpp"
#include "models/album_media_item.hpp"
#include "models/display_enumerations.hpp"
#include "ui/features/viewer/media_viewer_content.hpp"
#include "ui/screens/utility/utility_header_shell.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

struct OnThisDayContentServices {
  LocaleScope& scope;
  std::function<Task<std::vector<AlbumMediaItem>>()> loadAllMedia;
  std::function<Task<std::map<std::string, std::int64_t>>()> allCounts;
  // The stored slideshow size, read once per load.
  std::function<std::size_t()> slideshowSize;
  std::function<MediaViewerBackground()> background;
  std::function<localtime::Moment()> now;
  // The embedded viewer with these options.
  std::function<std::unique_ptr<Gtk::Widget>(MediaViewerContentOptions)> buildViewer;
  // Where the viewer counts the views of the slides.
  MediaViewCountSink* viewCounts = nullptr;
};

// Today's photographs of earlier years as full-screen slides in the
// embedded viewer, each captioned with how many years ago it was taken.
// Selects once, after its first frame; a placeholder page with its own top
// bar shows while it loads, when nothing qualifies, and when the library
// could not be read (with Retry). Back, the mouse's back button and closing
// the viewer with slides left call `onClose`.
class OnThisDayContent : public Gtk::EventBox {
 public:
  enum class Shows { loading, error, empty, slides };

  OnThisDayContent(OnThisDayContentServices services, std::function<void()> onClose);
  ~OnThisDayContent() override;

  Shows shows() const { return shows_; }
  const std::optional<std::vector<AlbumMediaItem>>& items() const { return items_; }
  // What the viewer hands back when it closes.
  void handleViewerClosed(const MediaViewerRouteResult& result);

  // 24 from a 900-pixel window, else 16.
  static double pageInsetFor(int windowWidth);

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  Task<void> load(bool afterFirstFrame);
  void show();
  std::unique_ptr<Gtk::Widget> buildPlaceholder();
  std::unique_ptr<Gtk::Widget> buildCaption(LocaleScope& scope, const AlbumMediaItem& item) const;
  void close();

  OnThisDayContentServices services_;
  std::function<void()> onClose_;
  std::optional<std::vector<AlbumMediaItem>> items_;
  std::map<std::string, int> yearsAgo_;
  bool failed_ = false;
  Shows shows_ = Shows::loading;
  std::unique_ptr<Gtk::Widget> child_;
  int width_ = 0;
  LifeGuard life_;
  TaskScope tasks_;
};

}  // namespace lumarex::ui
