#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/glib_handles.hpp"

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

// Shows a native file chooser and resumes the awaiting coroutine with its
// answer. A coroutine destroyed while the dialog is open leaves the dialog to
// finish on its own; the answer is then dropped.
class NativeChooserAwaiter {
 public:
  explicit NativeChooserAwaiter(glib::Object<GtkFileChooserNative> chooser);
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
