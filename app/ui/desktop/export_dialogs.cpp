/*
 * Lets coroutines ask for a folder or a save path through native GTK dialogs. Each pick opens a
 * chooser inside whileAwayFromApp and awaits it; the response handler stores the chosen path and
 * resumes the coroutine. A dismissed dialog leaves the result as a default PickedPath.
 */
#include "ui/desktop/export_dialogs.hpp"

#include <gtk/gtk.h>

#include <coroutine>
#include <memory>
#include <utility>

#include "engine/glib_handles.hpp"

namespace lumarex {
namespace {

// Shows a native file chooser and resumes the awaiting coroutine with its
// answer. A coroutine destroyed while the dialog is open leaves the dialog to
// finish on its own; the answer is then dropped.
class ChooserAwaiter {
 public:
  explicit ChooserAwaiter(glib::Object<GtkFileChooserNative> chooser) : chooser_(std::move(chooser)) {}
  ChooserAwaiter(const ChooserAwaiter&) = delete;
  ChooserAwaiter& operator=(const ChooserAwaiter&) = delete;
  ~ChooserAwaiter() {
    // There is no state if the awaiter was never suspended.
    if (state_) state_->abandoned = true;
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting) {
    // Shared between awaiter and signal handler, because either can be the first to go.
    state_ = std::make_shared<State>();
    state_->waiting = waiting;
    // A shown dialog holds a reference of its own until it answers, so that
    // it outlives an abandoned wait.
    g_object_ref(chooser_.get());
    // The handler owns a heap copy of the shared pointer, which the destroy notify deletes when
    // the handler is disconnected.
    g_signal_connect_data(
        chooser_.get(), "response", G_CALLBACK(&ChooserAwaiter::respond), new std::shared_ptr<State>(state_),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<State>*>(data); }, G_CONNECT_DEFAULT);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_.get()));
  }
  PickedPath await_resume() { return std::move(state_->picked); }

 private:
  struct State {
    PickedPath picked;
    std::coroutine_handle<> waiting;
    bool abandoned = false;
  };

  static void respond(GtkNativeDialog* dialog, gint response, gpointer data) {
    // Must be a copy: the disconnect below frees the pointer behind `data`, and the state is still
    // needed after it.
    auto state = *static_cast<std::shared_ptr<State>*>(data);
    if (response == GTK_RESPONSE_ACCEPT) {
      if (glib::Object<GFile> file(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))); file) {
        // A location without a local path yields null here, and picked stays as it was.
        if (glib::Chars path(g_file_get_path(file.get())); path) state->picked = glib::text(path);
      }
    }
    g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(&ChooserAwaiter::respond), data);
    gtk_native_dialog_destroy(dialog);
    // Gives back the reference taken in await_suspend.
    g_object_unref(dialog);
    // Comes last, when the dialog is already cleaned up, since the resumed coroutine may destroy
    // the awaiter.
    if (!state->abandoned) state->waiting.resume();
  }

  glib::Object<GtkFileChooserNative> chooser_;
  std::shared_ptr<State> state_;
};

glib::Object<GtkFileChooserNative> newChooser(GtkWindow* parent, GtkFileChooserAction action,
                                              const std::string& title = {}) {
  // An empty title is passed as null, which leaves the choice of title to GTK.
  glib::Object<GtkFileChooserNative> chooser(
      gtk_file_chooser_native_new(title.empty() ? nullptr : title.c_str(), parent, action, nullptr, nullptr));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), false);
  return chooser;
}

}  // namespace

ExportDialogs::ExportDialogs(std::function<GtkWindow*()> parent, AppLockAccess* lock)
    : parent_(std::move(parent)), lock_(lock) {}

Task<PickedPath> ExportDialogs::pickFolder(std::string title) const {
  PickedPath picked;
  co_await whileAwayFromApp(lock_, [&]() -> Task<void> {
    // The parent is asked for when the dialog opens, so it is the window current at that moment.
    // The captured references stay valid because the outer coroutine waits in co_await.
    picked = co_await ChooserAwaiter(
        newChooser(parent_ ? parent_() : nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, title));
  });
  co_return picked;
}

Task<PickedPath> ExportDialogs::pickSaveFile(std::string proposedName) const {
  PickedPath picked;
  co_await whileAwayFromApp(lock_, [&]() -> Task<void> {
    auto chooser = newChooser(parent_ ? parent_() : nullptr, GTK_FILE_CHOOSER_ACTION_SAVE);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser.get()), true);
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser.get()), proposedName.c_str());
    picked = co_await ChooserAwaiter(std::move(chooser));
  });
  co_return picked;
}

ExportPickers ExportDialogs::pickers() const {
  // The functions share a copy, so they can be called after this object has gone; the lock is
  // copied as a pointer and must still exist then.
  auto self = std::make_shared<ExportDialogs>(*this);
  // The optional string passed to pickSaveFile is ignored; only the proposed name is used.
  return {.pickFolder = [self] { return self->pickFolder(); },
          .pickSaveFile = [self](std::optional<std::string>,
                                 std::string name) { return self->pickSaveFile(std::move(name)); }};
}

}  // namespace lumarex
