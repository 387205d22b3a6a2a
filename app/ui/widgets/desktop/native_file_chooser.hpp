#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/glib_handles.hpp"
#include "providers/neighbours/app_lock_access.hpp"

typedef struct _GtkFileChooserNative GtkFileChooserNative;
typedef struct _GtkNativeDialog GtkNativeDialog;
typedef struct _GtkWindow GtkWindow;

namespace lumarex {

// One file or folder the desktop's file chooser answered: its display name,
// and its local path when it has one (a file of a remote location that no
// local mount serves has none).
struct ChosenFile {
  std::string name;
  std::optional<std::string> path;
  bool operator==(const ChosenFile&) const = default;
};

// The chooser's answer: none when the user cancelled or closed it.
using ChosenFiles = std::optional<std::vector<ChosenFile>>;

// A file chooser opened while the app lock does not count the app as left:
// the user's return from it would lock the app.
class ChooserOutsideAwayTime : public std::logic_error {
 public:
  ChooserOutsideAwayTime() : std::logic_error("a file chooser was opened outside the app lock's away time") {}
};

// Shows a native file chooser and resumes the awaiting coroutine with its
// answer. A coroutine destroyed while the dialog is open leaves the dialog to
// finish on its own; the answer is then dropped.
//
// Every chooser opens inside the app lock's away time (whileAwayFromApp of
// `lock`, which is null only where the app has no lock). A build with test
// hooks refuses one outside it with ChooserOutsideAwayTime before it shows
// anything; a build for users logs the fault and shows the chooser.
class NativeChooserAwaiter {
 public:
  NativeChooserAwaiter(glib::Object<GtkFileChooserNative> chooser, const AppLockAccess* lock);
  NativeChooserAwaiter(const NativeChooserAwaiter&) = delete;
  NativeChooserAwaiter& operator=(const NativeChooserAwaiter&) = delete;
  ~NativeChooserAwaiter();

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting);
  ChosenFiles await_resume() { return std::move(state_->chosen); }

 private:
  struct State {
    ChosenFiles chosen;
    std::coroutine_handle<> waiting;
    bool abandoned = false;
  };

  static void respond(GtkNativeDialog* dialog, int response, void* data);

  glib::Object<GtkFileChooserNative> chooser_;
  std::shared_ptr<State> state_;
};

// A chooser that is not modal, for `parent` (may be null), with `title` or
// the chooser's own title when empty. `action` is a GtkFileChooserAction.
glib::Object<GtkFileChooserNative> newNativeChooser(GtkWindow* parent, int action, const std::string& title = {});

// The path of the first answered file, or none.
std::optional<std::string> firstPath(const ChosenFiles& chosen);

}  // namespace lumarex
