#include "ui/widgets/desktop/gtk_sensitive_clipboard.hpp"

#include <gtk/gtk.h>

#include <coroutine>
#include <memory>
#include <utility>

namespace lumarex::ui {

namespace {

GtkClipboard* systemClipboard() {
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return nullptr;
  return gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
}

// Waits for GTK's answer to a text request. The request cannot be
// withdrawn, so its answer lands in shared state that a waiter gone
// meanwhile no longer reads.
class TextRequest {
 public:
  explicit TextRequest(GtkClipboard* clipboard) : clipboard_(clipboard), state_(std::make_shared<State>()) {}
  TextRequest(const TextRequest&) = delete;
  TextRequest& operator=(const TextRequest&) = delete;
  ~TextRequest() { state_->waiting = {}; }

  bool await_ready() const noexcept { return clipboard_ == nullptr; }
  // GTK answers a request for the process's own text before it returns.
  bool await_suspend(std::coroutine_handle<> waiting) {
    auto* held = new std::shared_ptr<State>(state_);
    gtk_clipboard_request_text(clipboard_, &TextRequest::answered, held);
    if (state_->answered) return false;
    state_->waiting = waiting;
    return true;
  }
  std::optional<std::string> await_resume() { return std::move(state_->text); }

 private:
  struct State {
    std::optional<std::string> text;
    bool answered = false;
    std::coroutine_handle<> waiting;
  };

  static void answered(GtkClipboard*, const gchar* text, gpointer data) {
    std::unique_ptr<std::shared_ptr<State>> held(static_cast<std::shared_ptr<State>*>(data));
    State& state = **held;
    if (text) state.text = std::string(text);
    state.answered = true;
    if (auto waiting = std::exchange(state.waiting, {})) waiting.resume();
  }

  GtkClipboard* clipboard_;
  std::shared_ptr<State> state_;
};

}  // namespace

void GtkSensitiveClipboard::setText(const std::string& text) {
  if (GtkClipboard* clipboard = systemClipboard())
    gtk_clipboard_set_text(clipboard, text.data(), static_cast<gint>(text.size()));
}

Task<std::optional<std::string>> GtkSensitiveClipboard::text() {
  co_return co_await TextRequest(systemClipboard());
}

}  // namespace lumarex::ui
