#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/progressbar.h>

#include <optional>

#include "screen_logic/settings/place_index_section_state.hpp"
#include "ui/features/settings/deferred_rebuild.hpp"
#include "ui/features/settings/storage_section_services.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// The place names group: how far the location store has got, "Read
// locations" over the whole library with its progress and Stop, and "Forget
// them". Keeps its own state, made again at the next idle step after it or
// the language changed; the counts are first read once the section shows.
// Leaving the page ends a run before its next chunk.
class PlaceIndexSettingsSection : public Gtk::Box {
 public:
  PlaceIndexSettingsSection(LocaleScope& scope, StorageSectionServices& services);
  ~PlaceIndexSettingsSection() override;

  const PlaceIndexSectionState& state() const { return state_; }

 protected:
  void on_map() override;

 private:
  void rebuild();
  Gtk::Widget* build();
  // Progress alone changed: the bar and its line are updated in place, so
  // that a press on Stop is never lost to a rebuild.
  void stateChanged();
  void showProgress();

  LocaleScope& scope_;
  StorageSectionServices& services_;
  PlaceIndexSectionState state_;
  bool started_ = false;
  Gtk::Widget* content_ = nullptr;
  Gtk::ProgressBar* bar_ = nullptr;
  Gtk::Label* progressLine_ = nullptr;
  // What the current build shows beyond the progress.
  bool shownIndexing_ = false;
  bool shownStopRequested_ = false;
  bool shownClearing_ = false;
  std::optional<MediaLocationCounts> shownCounts_;
  sigc::connection pulse_;
  DeferredRebuild rebuild_{[this] { rebuild(); }};
  sigc::connection stateChanged_;
  sigc::connection localeChanged_;
};

}  // namespace lumarex::ui
