/*
 * Sends a request for a folder, one file or several files through one open(), which builds the
 * chooser, awaits it and returns the whole answer. The single picks then cut that answer down to
 * its first path. Depending on awayBy_, open() enters the lock's away time itself or relies on the
 * caller having entered it before the call.
 */
#include "ui/widgets/desktop/file_open_dialogs.hpp"

#include <gtk/gtk.h>

#include <cctype>
#include <utility>

namespace lumarex {

std::string anyCasePattern(const std::string& extension) {
  std::string pattern = "*.";
  // Taken as unsigned char, since std::tolower and std::toupper are undefined for negative values.
  for (const unsigned char c : extension) {
    const char lower = static_cast<char>(std::tolower(c));
    const char upper = static_cast<char>(std::toupper(c));
    // A character without case stays bare: "mp4" gives "*.[mM][pP]4".
    if (lower == upper) {
      pattern += static_cast<char>(c);
    } else {
      pattern += '[';
      pattern += lower;
      pattern += upper;
      pattern += ']';
    }
  }
  return pattern;
}

FileOpenDialogs::FileOpenDialogs(std::function<GtkWindow*()> parent, AppLockAccess* lock, AwayFromAppBy awayBy)
    : parent_(std::move(parent)), lock_(lock), awayBy_(awayBy) {}

Task<PickedPath> FileOpenDialogs::pickFolder(std::string title) const {
  auto chosen = co_await open(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, std::move(title), nullptr, false);
  co_return firstPath(chosen);
}

Task<PickedPath> FileOpenDialogs::pickFile(std::string title, FileTypeFilter filter) const {
  // `filter` lives in this coroutine's frame, which waits for open() to finish, so its address
  // holds for the whole dialog.
  auto chosen = co_await open(GTK_FILE_CHOOSER_ACTION_OPEN, std::move(title), &filter, false);
  co_return firstPath(chosen);
}

Task<ChosenFiles> FileOpenDialogs::pickFiles(std::string title, FileTypeFilter filter) const {
  auto chosen = co_await open(GTK_FILE_CHOOSER_ACTION_OPEN, std::move(title), &filter, true);
  co_return chosen;
}

Task<ChosenFiles> FileOpenDialogs::open(int action, std::string title, const FileTypeFilter* filter,
                                        bool several) const {
  ChosenFiles chosen;
  auto show = [&]() -> Task<void> {
    auto chooser = newNativeChooser(parent_ ? parent_() : nullptr, action, title);
    auto* files = GTK_FILE_CHOOSER(chooser.get());
    gtk_file_chooser_set_select_multiple(files, several);
    if (filter != nullptr) {
      // Floating: the chooser takes it.
      GtkFileFilter* types = gtk_file_filter_new();
      gtk_file_filter_set_name(types, filter->name.c_str());
      for (const auto& extension : filter->extensions) {
        gtk_file_filter_add_pattern(types, anyCasePattern(extension).c_str());
      }
      gtk_file_chooser_add_filter(files, types);
      gtk_file_chooser_set_filter(files, types);
    }
    chosen = co_await NativeChooserAwaiter(std::move(chooser), lock_);
  };
  if (awayBy_ == AwayFromAppBy::dialogs) {
    co_await whileAwayFromApp(lock_, show);
  } else {
    co_await show();
  }
  co_return chosen;
}

}  // namespace lumarex
