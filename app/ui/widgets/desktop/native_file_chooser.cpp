/*
 * Turns GTK's response signal into something a coroutine can await. await_suspend() shows the
 * dialog and gives the signal handler its own share of State; respond() puts the answer there,
 * takes the dialog down and resumes the waiter, whose await_resume() moves the answer out. State
 * also carries the abandoned flag, by which a destroyed awaiter keeps respond() from resuming a
 * coroutine that is gone.
 */
#include "ui/widgets/desktop/native_file_chooser.hpp"

#include <gtk/gtk.h>

#include <utility>

#include "core/log.hpp"

namespace lumarex {
namespace {

ChosenFile chosenFile(GFile* file) {
  ChosenFile chosen;
  if (glib::Chars name(g_file_get_basename(file)); name) chosen.name = glib::text(name);
  if (glib::Chars path(g_file_get_path(file)); path) chosen.path = glib::text(path);
  return chosen;
}

}  // namespace

NativeChooserAwaiter::NativeChooserAwaiter(glib::Object<GtkFileChooserNative> chooser, const AppLockAccess* lock)
    : chooser_(std::move(chooser)) {
  if (lock == nullptr || lock->awayFromApp()) return;
#ifdef LUMAREX_TEST_HOOKS
  throw ChooserOutsideAwayTime();
#else
  log::warning(ChooserOutsideAwayTime().what());
#endif
}

NativeChooserAwaiter::~NativeChooserAwaiter() {
  // There is no state yet when the awaiter goes without having been awaited.
  if (state_) state_->abandoned = true;
}

void NativeChooserAwaiter::await_suspend(std::coroutine_handle<> waiting) {
  state_ = std::make_shared<State>();
  state_->waiting = waiting;
  // A shown dialog holds a reference of its own until it answers, so that it
  // outlives an abandoned wait.
  g_object_ref(chooser_.get());
  g_signal_connect_data(
      chooser_.get(), "response", G_CALLBACK(&NativeChooserAwaiter::respond), new std::shared_ptr<State>(state_),
      [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<State>*>(data); }, G_CONNECT_DEFAULT);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser_.get()));
}

void NativeChooserAwaiter::respond(GtkNativeDialog* dialog, int response, void* data) {
  // Copied, so that State survives even if the disconnect below deletes the shared_ptr handed to
  // the handler.
  auto state = *static_cast<std::shared_ptr<State>*>(data);
  // Any other response leaves `chosen` without a value, which callers read as a cancel.
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<ChosenFile> chosen;
    GSList* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f != nullptr; f = f->next) chosen.push_back(chosenFile(G_FILE(f->data)));
    g_slist_free_full(files, g_object_unref);
    state->chosen = std::move(chosen);
  }
  g_signal_handlers_disconnect_by_func(dialog, reinterpret_cast<gpointer>(&NativeChooserAwaiter::respond), data);
  gtk_native_dialog_destroy(dialog);
  // Gives back the reference taken in await_suspend(). Resuming comes last, because the coroutine
  // may destroy the awaiter, and chooser_ with it.
  g_object_unref(dialog);
  if (!state->abandoned) state->waiting.resume();
}

glib::Object<GtkFileChooserNative> newNativeChooser(GtkWindow* parent, int action, const std::string& title) {
  glib::Object<GtkFileChooserNative> chooser(gtk_file_chooser_native_new(
      title.empty() ? nullptr : title.c_str(), parent, static_cast<GtkFileChooserAction>(action), nullptr, nullptr));
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), false);
  return chooser;
}

std::optional<std::string> firstPath(const ChosenFiles& chosen) {
  if (!chosen || chosen->empty()) return std::nullopt;
  return chosen->front().path;
}

}  // namespace lumarex
