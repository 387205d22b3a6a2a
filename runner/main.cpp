/*
 * Runs the application and turns a failed app start into exit status 1, whatever GLib returned.
 */
#include "runner/application_state.hpp"
#include "runner/my_application.hpp"

int main(int argc, char** argv) {
  lumarex::glib::Object<MyApplication> app(my_application_new());
  int status = g_application_run(G_APPLICATION(app.get()), argc, argv);
  if (app->state && app->state->appFailed) status = 1;
  return status;
}
