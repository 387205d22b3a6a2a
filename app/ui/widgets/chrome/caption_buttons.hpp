#pragma once

#include <gtkmm/box.h>
#include <gtkmm/drawingarea.h>

#include <functional>
#include <memory>
#include <vector>

#include "services/window_chrome/window_chrome.hpp"
#include "ui/toolkit/text_binding.hpp"
#include "ui/toolkit/theme_host.hpp"
#include "ui/widgets/chrome/window_glyph_painter.hpp"

namespace lumarex::ui {

// Where caption widgets find the colours and the language in force. Both
// may be absent: the light theme and English are used then.
struct ChromeContext {
  ThemeHost* theme = nullptr;
  LocaleScope* locale = nullptr;

  ThemeData themeData() const;
  std::string localeCode() const;
};

// One caption button: a 24 × 60 cell with a 24 px circle and its glyph.
// Named "window-button-close", "window-button-minimize" or
// "window-button-maximize".
class WindowButtonView : public Gtk::DrawingArea {
 public:
  WindowButtonView(WindowButton button, bool maximized, bool windowActive, std::function<void()> onPressed,
                   ChromeContext context);
  ~WindowButtonView() override;

  WindowButton button() const { return button_; }
  bool hovered() const { return hovered_; }
  bool pressed() const { return pressed_; }
  WindowGlyph glyph() const;
  // The glyph's colour and the circle's fill, from the theme in force.
  Color glyphColor() const;
  Color circleColor() const;

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
  bool on_enter_notify_event(GdkEventCrossing* event) override;
  bool on_leave_notify_event(GdkEventCrossing* event) override;
  bool on_button_press_event(GdkEventButton* event) override;
  bool on_button_release_event(GdkEventButton* event) override;
  void on_realize() override;

 private:
  std::string labelText() const;

  WindowButton button_;
  bool maximized_;
  bool windowActive_;
  std::function<void()> onPressed_;
  ChromeContext context_;
  bool hovered_ = false;
  bool pressed_ = false;
  WindowGlyphPainter painter_;
  sigc::connection themeChanged_;
};

// The caption buttons of a state, with 10 px at both ends and 8 px between.
class WindowButtonsRow : public Gtk::Box {
 public:
  WindowButtonsRow(const WindowChromeState& state, WindowChrome& chrome, ChromeContext context);

  // What a press of `button` asks the runner to do.
  static void run(WindowChrome& chrome, WindowButton button);
  const std::vector<WindowButtonView*>& buttons() const { return buttons_; }

 private:
  std::vector<WindowButtonView*> buttons_;
};

// The caption-button layer: the row while the app draws the buttons and the
// window is not full screen, else nothing. Named "window-buttons-layer".
class WindowButtonsLayer : public Gtk::Box {
 public:
  WindowButtonsLayer(WindowChrome& chrome, ChromeContext context);
  ~WindowButtonsLayer() override;

  // Whether the row is shown, and the edge it sits at.
  bool showsButtons() const { return row_ != nullptr; }
  Gtk::Align side() const { return side_; }
  WindowButtonsRow* row() const { return row_.get(); }
  // After every rebuild.
  sigc::signal<void()>& signal_rebuilt() { return rebuilt_; }

 private:
  void rebuild();

  WindowChrome& chrome_;
  ChromeContext context_;
  std::unique_ptr<WindowButtonsRow> row_;
  Gtk::Align side_ = Gtk::ALIGN_END;
  sigc::connection chromeChanged_;
  sigc::signal<void()> rebuilt_;
};

}  // namespace lumarex::ui
