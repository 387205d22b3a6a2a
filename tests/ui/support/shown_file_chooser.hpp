#pragma once

#include <gtk/gtk.h>

#include <string>

namespace lumarex::testing {

// The file chooser on screen, or null: GTK's own dialog, which the desktop's
// file chooser falls back to when no portal serves the session.
inline GtkFileChooserDialog* shownFileChooser() {
  GtkFileChooserDialog* found = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w; w = w->next) {
    if (GTK_IS_FILE_CHOOSER_DIALOG(w->data) && gtk_widget_get_visible(GTK_WIDGET(w->data))) {
      found = GTK_FILE_CHOOSER_DIALOG(w->data);
    }
  }
  g_list_free(windows);
  return found;
}

// How many files the chooser has selected now.
inline int selectedFileCount(GtkFileChooser* chooser) {
  GSList* files = gtk_file_chooser_get_files(chooser);
  const int count = static_cast<int>(g_slist_length(files));
  g_slist_free_full(files, g_object_unref);
  return count;
}

// The path of the chooser's selection now; empty when there is none.
inline std::string selectedFilePath(GtkFileChooser* chooser) {
  char* path = gtk_file_chooser_get_filename(chooser);
  std::string text = path ? path : "";
  g_free(path);
  return text;
}

}  // namespace lumarex::testing
