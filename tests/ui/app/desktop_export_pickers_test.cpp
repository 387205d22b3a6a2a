// The desktop start hands the export service its dialogs: an export from the
// viewer or the photo book opens the file chooser over the app's window
// instead of ending as if the user had cancelled.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/box.h>

#include "core/async.hpp"
#include "services/export/media_export_service.hpp"
#include "services/window_chrome/window_chrome.hpp"
#include "startup/composition_root.hpp"
#include "startup/desktop_services.hpp"
#include "startup/start_app.hpp"
#include "ui/app/desktop_startup_ui.hpp"
#include "ui/support/shown_file_chooser.hpp"
#include "ui/support/ui_test.hpp"

namespace lumarex::testing {
namespace {

class DesktopExportPickersTest : public UiTest {};

TEST_F(DesktopExportPickersTest, AnExportAfterTheStartAsksTheDesktopForItsFolder) {
  WindowChrome chrome;
  CompositionRoot root(chrome, applicationSupportDirectory());
  Gtk::Box holder;
  ui::DesktopHost host;
  // The start puts its view into the holder, which is shown only after the start has finished.
  host.setRoot = [&](Gtk::Widget& widget) { holder.pack_start(widget, true, true); };
  host.preferredLanguages = [] { return std::vector<std::string>{"en_US.UTF-8"}; };
  ui::DesktopStartupUi startupUi(host, {}, [](AppServices&, ui::UiServices&) {
    ui::LumarexAppOptions o;
    // Both sources of the brightness are fixed, so the start does not depend on the desktop's
    // settings.
    o.brightness = std::make_shared<ui::PlatformBrightness>(
        []() -> Task<std::optional<std::uint32_t>> { co_return std::nullopt; }, [] { return std::string("Adwaita"); });
    return o;
  });
  runUntilComplete(startAppOrSayWhyNot({}, startupUi, root));
  // Asserted because everything below goes through app(), which is null after a start that failed.
  ASSERT_NE(startupUi.app(), nullptr);
  show(holder);

  const MediaExportService& exports = startupUi.app()->services().desktop.exports;
  auto folder = exports.pickDirectory();
  // Started, not run to completion: the task ends only when the chooser is answered, and it is the
  // test that answers it further down.
  folder.start();
  GtkFileChooserDialog* chooser = nullptr;
  ASSERT_TRUE(pumpUntil([&] { return (chooser = shownFileChooser()) != nullptr; }));
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
  // The chooser belongs to the app's window, which it can only find if the picker looks the window
  // up when asked: the holder was shown after the start.
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(chooser)), window().gobj());
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  // The first picker is finished before the second opens, so the chooser found next is the one for
  // saving.
  ASSERT_TRUE(pumpUntil([&] { return folder.done(); }));
  // Cancelling is an ordinary result without a folder, not an error.
  EXPECT_EQ(folder.result(), std::nullopt);

  auto file = exports.pickSaveFile(std::string("jpg"), "IMG_1.jpg");
  file.start();
  ASSERT_TRUE(pumpUntil([&] { return (chooser = shownFileChooser()) != nullptr; }));
  EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(chooser)), GTK_FILE_CHOOSER_ACTION_SAVE);
  gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(pumpUntil([&] { return file.done(); }));
}

}  // namespace
}  // namespace lumarex::testing
