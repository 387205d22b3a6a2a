#pragma once

#include <gtk/gtk.h>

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

}  // namespace lumarex::testing
