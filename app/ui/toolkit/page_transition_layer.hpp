#pragma once

#include <cairomm/surface.h>
#include <gtkmm/stack.h>

#include <chrono>
#include <memory>

#include "ui/toolkit/animation.hpp"
#include "ui/toolkit/route.hpp"

namespace lumarex::ui {

// The navigator's page layer: a stack that shows one page, and while a
// page transition of a fade or custom route runs, draws the page below,
// the scrim and the page on top through the frame's rounded window. The
// page that is not live during the transition (the one below on a push,
// the leaving one on a pop) is drawn from a picture taken as it starts, so
// the page on top is the only one laid out and painted live. The picture
// is kept where the window's frames are composed and is reused by the next
// transition of the same size: one per layer.
class PageTransitionLayer : public Gtk::Stack {
 public:
  PageTransitionLayer();
  ~PageTransitionLayer() override;

  // Makes the child `name` the visible page and runs `frames` over
  // `duration`: forward, the new page comes in over a picture of the page
  // that showed; backward, a picture of the page that showed goes out over
  // the new one. A transition still running ends first.
  void showWithTransition(const Glib::ustring& name, PageTransitionFrames frames, std::chrono::milliseconds duration,
                          bool forward);

  bool pageTransitionRunning() const { return running_; }
  // The animation value now (0..1; 1 = the page on top fully shown).
  double pageTransitionValue() const { return controller_.value(); }
  // Holds the running transition at `v` until finishPageTransition (a look
  // at one frame).
  void holdPageTransitionAt(double v);
  void finishPageTransition();
  // The frame drawn now; none while no transition runs.
  std::optional<PageTransitionFrame> currentFrame() const;

  // Once each transition has started, before its first frame.
  sigc::signal<void()>& signal_page_transition_started() { return started_; }
  // Once each transition has ended.
  sigc::signal<void()>& signal_page_transition_done() { return done_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  void on_unrealize() override;

 private:
  bool takePictureOfVisiblePage();
  void end();

  AnimationController controller_;
  PageTransitionFrames frames_;
  // The picture of the page that is not live; kept between transitions.
  Cairo::RefPtr<Cairo::Surface> picture_;
  int pictureWidth_ = 0;
  int pictureHeight_ = 0;
  int pictureScale_ = 0;
  bool running_ = false;
  bool forward_ = true;
  sigc::signal<void()> started_;
  sigc::signal<void()> done_;
};

}  // namespace lumarex::ui
