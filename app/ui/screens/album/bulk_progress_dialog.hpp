#pragma once

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>
#include <gtkmm/label.h>

#include <cstddef>
#include <memory>
#include <string>

#include "core/navigator_key.hpp"
#include "core/task.hpp"
#include "ui/screens/album/media_selection_actions.hpp"

namespace lumarex::ui {

class LocaleScope;

// Done and total of a running bulk operation; the dialog follows it.
struct BulkProgress {
  std::size_t done = 0;
  std::size_t total = 0;
  sigc::signal<void()> changed;

  void set(std::size_t newDone, std::size_t newTotal);
};

// A bar 6 pixels high with fully rounded ends: the share done, or a
// travelling segment while the total is not known (0).
class BulkProgressBar : public Gtk::DrawingArea {
 public:
  static constexpr int kHeight = 6;

  BulkProgressBar();
  ~BulkProgressBar() override;
  void setValue(std::size_t done, std::size_t total);
  bool indeterminate() const { return total_ == 0; }
  double fraction() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_map() override;
  void on_unmap() override;

 private:
  void updateTick();
  std::size_t done_ = 0;
  std::size_t total_ = 0;
  guint tick_ = 0;
  double phase_ = 0;
};

// The body of the progress dialog: the bar, 10 pixels, then "3 of 5".
class BulkProgressPanel : public Gtk::Box {
 public:
  BulkProgressPanel(LocaleScope& scope, std::shared_ptr<BulkProgress> progress);
  ~BulkProgressPanel() override;

  BulkProgressBar& bar() { return bar_; }
  Gtk::Label& count() { return count_; }

 private:
  void follow();
  LocaleScope& scope_;
  std::shared_ptr<BulkProgress> progress_;
  BulkProgressBar bar_;
  Gtk::Label count_;
  sigc::connection changed_;
  sigc::connection language_;
};

// Runs `operation` behind a modal dialog titled `title` that neither a click
// outside, Escape nor a back request closes. The dialog leaves when the
// operation ends, also by an error, which passes on.
Task<MediaBulkOutcome> runWithProgress(NavigatorKey key, LocaleScope& scope, std::string title, std::size_t total,
                                       MediaSelectionPrompts::BulkOperation operation);

}  // namespace lumarex::ui
