#pragma once

#include <gtkmm/box.h>
#include <gtkmm/overlay.h>

#include <chrono>

#include "core/timers.hpp"
#include "ui/app/camera_prompts/camera_prompt_sources.hpp"
#include "ui/toolkit/text_binding.hpp"

namespace lumarex::ui {

// Lays a darkened scrim with a "Downloading…" card over the whole app while
// media downloads run, and lets every pointer event through to the app
// below. Without a progress to follow it never shows.
class MediaDownloadOverlay : public Gtk::Overlay {
 public:
  // Downloads must run this long before the scrim shows.
  static constexpr std::chrono::milliseconds kShowDelay{400};
  // The scrim stays this long after the change that may end it.
  static constexpr std::chrono::milliseconds kHideDelay{500};

  MediaDownloadOverlay(Gtk::Widget& child, MediaDownloadProgress* progress, Timers& timers, LocaleScope& scope);
  ~MediaDownloadOverlay() override;

  bool showing() const { return showing_; }

 private:
  // Without a window of its own, so that pointer events pass it by.
  class Scrim : public Gtk::Box {
   public:
    explicit Scrim(LocaleScope& scope);

   protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

   private:
    LocaleScope& scope_;
  };

  void handleChanged();
  void setShowing(bool showing);

  MediaDownloadProgress* progress_;
  Timers& timers_;
  Scrim scrim_;
  bool showing_ = false;
  Timer showTimer_;
  Timer hideTimer_;
  sigc::connection changed_;
};

}  // namespace lumarex::ui
