/*
 * Draws the window's own caption buttons and turns clicks into window chrome calls.
 * WindowButtonsLayer listens to the chrome's change signal and builds a fresh WindowButtonsRow
 * from the current state; the row makes one WindowButtonView per listed button, so a view's
 * maximized and active flags stay fixed for its life. Hover and press are kept in the view and
 * change the circle behind the glyph. A click goes from the release handler through an idle
 * callback to run(), which starts the chrome's task.
 */
#include "ui/chrome/caption_buttons.hpp"

#include <gdkmm/cursor.h>
#include <glibmm/main.h>

#include <cmath>

#include "core/async.hpp"
#include "l10n/app_localizations.hpp"
#include "services/window_chrome/window_chrome_inset_data.hpp"
#include "themes/lumarex_theme.hpp"

namespace lumarex::ui {

ThemeData ChromeContext::themeData() const {
  if (theme != nullptr) return theme->theme();
  // Built on first use and then shared by all contexts without a theme.
  static const ThemeData fallback = buildLightTheme();
  return fallback;
}

std::string ChromeContext::localeCode() const {
  if (locale != nullptr && isSupportedLocale(locale->locale())) return locale->locale();
  return "en";
}

namespace {

std::string widgetName(WindowButton button) {
  return "window-button-" + wireName(button);
}

}  // namespace

WindowButtonView::WindowButtonView(WindowButton button, bool maximized, bool windowActive,
                                   std::function<void()> onPressed, ChromeContext context)
    : button_(button),
      maximized_(maximized),
      windowActive_(windowActive),
      onPressed_(std::move(onPressed)),
      context_(context) {
  set_name(widgetName(button));
  set_size_request(static_cast<int>(CaptionMetrics::buttonSize), static_cast<int>(CaptionMetrics::titleHeight));
  // Pressing a caption button must not take the keyboard focus away from the content.
  set_can_focus(false);
  // A drawing area does not ask for crossing and button events by itself; without this mask the
  // handlers below would not get them.
  add_events(Gdk::ENTER_NOTIFY_MASK | Gdk::LEAVE_NOTIFY_MASK | Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK);
  painter_ = {glyph(), glyphColor(), CaptionMetrics::glyphStroke};

  // The button draws no text, so the same label serves as its tooltip and as its name for screen
  // readers.
  auto apply = [this] {
    std::string text = labelText();
    set_tooltip_text(text);
    if (AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(gobj()))) {
      atk_object_set_name(accessible, text.c_str());
      atk_object_set_role(accessible, ATK_ROLE_PUSH_BUTTON);
    }
  };
  if (context_.locale != nullptr) {
    bindText(
        *context_.locale, *this, [apply](const std::string&) { apply(); }, [this] { return labelText(); });
  } else {
    apply();
  }
  if (context_.theme != nullptr) {
    themeChanged_ = context_.theme->signal_changed().connect([this] {
      WindowGlyphPainter next{glyph(), glyphColor(), CaptionMetrics::glyphStroke};
      // The painter covers only the glyph. The redraw is asked for in either case, because the
      // circle's colour comes from the theme too.
      if (next.shouldRepaint(painter_)) painter_ = next;
      queue_draw();
    });
  }
}

WindowButtonView::~WindowButtonView() {
  // The theme slot captures this and must not run once the view is gone.
  themeChanged_.disconnect();
}

WindowGlyph WindowButtonView::glyph() const {
  switch (button_) {
    case WindowButton::close:
      return WindowGlyph::close;
    case WindowButton::minimize:
      return WindowGlyph::minimize;
    case WindowButton::maximize:
      return maximized_ ? WindowGlyph::restore : WindowGlyph::maximize;
  }
  return WindowGlyph::close;
}

Color WindowButtonView::glyphColor() const {
  // The glyph of an inactive window is dimmed from 0.9 to 0.5 opacity.
  return context_.themeData().colorScheme.onSurface.withOpacity(windowActive_ ? 0.9 : 0.5);
}

Color WindowButtonView::circleColor() const {
  // Pressed wins over hovered: a button that is both gets 0.22, one only hovered 0.16, and one at
  // rest 0.09.
  return context_.themeData().colorScheme.onSurface.withOpacity(pressed_ ? 0.22 : hovered_ ? 0.16 : 0.09);
}

std::string WindowButtonView::labelText() const {
  const AppLocalizations& texts = lookupAppLocalizations(context_.localeCode());
  switch (button_) {
    case WindowButton::close:
      return texts.windowCloseTooltip();
    case WindowButton::minimize:
      return texts.windowMinimizeTooltip();
    case WindowButton::maximize:
      return maximized_ ? texts.windowRestoreTooltip() : texts.windowMaximizeTooltip();
  }
  return {};
}

bool WindowButtonView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
  const double width = get_allocated_width();
  const double height = get_allocated_height();
  const double cx = width / 2;
  const double cy = height / 2;
  const double radius = CaptionMetrics::buttonSize / 2;
  cr->save();
  // The centre follows the allocation but the radius does not, so the circle keeps its size when
  // the widget is given more room.
  cr->arc(cx, cy, radius, 0, 2 * M_PI);
  setSourceColor(cr, circleColor());
  cr->fill();
  // Moves the origin to the top left corner of a glyph box centred on the circle; the painter then
  // draws from (0, 0).
  cr->translate(cx - CaptionMetrics::glyphBox / 2, cy - CaptionMetrics::glyphBox / 2);
  // Set again on each draw, so the glyph's colour matches the current theme.
  painter_ = {glyph(), glyphColor(), CaptionMetrics::glyphStroke};
  painter_.paint(cr, CaptionMetrics::glyphBox, CaptionMetrics::glyphBox);
  cr->restore();
  return true;
}

void WindowButtonView::on_realize() {
  // The base class must run first: the GDK window that takes the cursor exists only after it.
  Gtk::DrawingArea::on_realize();
  // A window without its own cursor shows its parent's, so the arrow is set explicitly.
  get_window()->set_cursor(Gdk::Cursor::create(get_display(), "default"));
}

bool WindowButtonView::on_enter_notify_event(GdkEventCrossing*) {
  hovered_ = true;
  queue_draw();
  return true;
}

bool WindowButtonView::on_leave_notify_event(GdkEventCrossing*) {
  // pressed_ is left alone, so a press that is dragged off the button and back still counts on
  // release.
  hovered_ = false;
  queue_draw();
  return true;
}

bool WindowButtonView::on_button_press_event(GdkEventButton* event) {
  // GTK sends double and triple clicks as extra events beside the plain presses; they are skipped,
  // as are the other mouse buttons. Returning true keeps the event from the parent widgets.
  if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return true;
  pressed_ = true;
  queue_draw();
  return true;
}

bool WindowButtonView::on_button_release_event(GdkEventButton* event) {
  // A release counts only after a press that began on this button.
  if (event->button != 1 || !pressed_) return true;
  pressed_ = false;
  queue_draw();
  // While the mouse button is held, the release is delivered here even when the pointer has left,
  // so the position decides. The far edges are outside: in a view 30 pixels wide, x = 29.5 is a
  // click and x = 30 is not.
  const bool inside =
      event->x >= 0 && event->y >= 0 && event->x < get_allocated_width() && event->y < get_allocated_height();
  if (inside && onPressed_) {
    // The handler may replace this button; run it after the event.
    auto action = onPressed_;
    // The callback holds its own copy of the handler and not this, so it can still run when the
    // view no longer exists.
    Glib::signal_idle().connect_once([action] { action(); });
  }
  return true;
}

WindowButtonsRow::WindowButtonsRow(const WindowChromeState& state, WindowChrome& chrome, ChromeContext context)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, static_cast<int>(CaptionMetrics::buttonGap)) {
  set_name("window-buttons-row");
  set_margin_start(static_cast<int>(CaptionMetrics::rowPadding));
  set_margin_end(static_cast<int>(CaptionMetrics::rowPadding));
  set_size_request(-1, static_cast<int>(CaptionMetrics::titleHeight));
  set_halign(Gtk::ALIGN_START);
  set_valign(Gtk::ALIGN_START);
  for (WindowButton button : state.buttons) {
    // The row owns the managed views, and buttons_ only points at them. The handler keeps the
    // chrome by reference, so the chrome must outlive the row and a click that is still queued.
    auto* view = Gtk::manage(new WindowButtonView(
        button, state.maximized, state.active, [&chrome, button] { WindowButtonsRow::run(chrome, button); }, context));
    pack_start(*view, false, false);
    buttons_.push_back(view);
  }
  show_all();
}

// Starts the chrome's action without waiting for it. Maximize is a toggle, so the same button also
// restores the window.
void WindowButtonsRow::run(WindowChrome& chrome, WindowButton button) {
  switch (button) {
    case WindowButton::maximize:
      spawn(chrome.toggleMaximize(), "The window could not be maximized");
      break;
    case WindowButton::minimize:
      spawn(chrome.minimize(), "The window could not be minimized");
      break;
    case WindowButton::close:
      spawn(chrome.close(), "The window could not be closed");
      break;
  }
}

WindowButtonsLayer::WindowButtonsLayer(WindowChrome& chrome, ChromeContext context)
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL), chrome_(chrome), context_(context) {
  set_name("window-buttons-layer");
  set_valign(Gtk::ALIGN_START);
  chromeChanged_ = chrome_.signal_changed().connect(sigc::mem_fun(*this, &WindowButtonsLayer::rebuild));
  // The signal reports later changes only; the state at construction is built here.
  rebuild();
}

WindowButtonsLayer::~WindowButtonsLayer() {
  chromeChanged_.disconnect();
}

// Replaces the row instead of updating it, since its views cannot change their state. rebuilt_ is
// emitted even when no row is left, so listeners also learn that the layer has become empty.
void WindowButtonsLayer::rebuild() {
  const WindowChromeState& state = chrome_.value();
  if (row_) {
    // The row must leave the box before it is destroyed in the next step.
    remove(*row_);
    row_.reset();
  }
  side_ = state.buttonSide == WindowButtonSide::left ? Gtk::ALIGN_START : Gtk::ALIGN_END;
  set_halign(side_);
  // Full screen hides the buttons even when the state otherwise asks for them.
  if (state.drawsButtons() && !state.fullScreen) {
    row_ = std::make_unique<WindowButtonsRow>(state, chrome_, context_);
    pack_start(*row_, false, false);
    row_->show();
  }
  rebuilt_.emit();
}

}  // namespace lumarex::ui
