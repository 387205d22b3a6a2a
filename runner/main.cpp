#include "runner/my_application.hpp"

int main(int argc, char** argv) {
  MyApplication* app = my_application_new();
  int status = g_application_run(G_APPLICATION(app), argc, argv);
  if (app->app_failed) status = 1;
  g_object_unref(app);
  return status;
}
