// Another X client for the clipboard tests: takes the clipboard with the
// text given as its argument, says "ready" on stdout, and keeps serving the
// text until its stdin closes.
#include <gtk/gtk.h>
#include <stdio.h>

static gboolean stdinClosed(GIOChannel*, GIOCondition, gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char** argv) {
  if (argc != 2 || !gtk_init_check(&argc, &argv)) return 2;
  gtk_clipboard_set_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), argv[1], -1);
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), stdinClosed, nullptr);
  printf("ready\n");
  fflush(stdout);
  gtk_main();
  g_io_channel_unref(in);
  return 0;
}
