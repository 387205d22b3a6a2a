#include "ui/widgets/desktop/gtk_sensitive_clipboard.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <string>

#include "core/async.hpp"
#include "engine/glib_handles.hpp"
#include "engine/testing/fake_host.hpp"
#include "services/app_lock/app_lock_platform.hpp"
#include "support/wait.hpp"

namespace lumarex {
namespace {

// Another program holding the clipboard, as when the user copies something
// elsewhere after the app copied a secret.
class OtherOwner {
 public:
  explicit OtherOwner(const std::string& text) {
    GError* error = nullptr;
    process_.reset(
        g_subprocess_new(static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDIN_PIPE | G_SUBPROCESS_FLAGS_STDOUT_PIPE),
                         &error, LUMAREX_CLIPBOARD_OWNER, text.c_str(), nullptr));
    if (!process_) {
      ADD_FAILURE() << (error ? error->message : "no process");
      g_clear_error(&error);
      return;
    }
    glib::Object<GDataInputStream> lines(g_data_input_stream_new(g_subprocess_get_stdout_pipe(process_.get())));
    glib::Chars line(g_data_input_stream_read_line(lines.get(), nullptr, nullptr, nullptr));
    EXPECT_STREQ(line.get(), "ready");
  }
  ~OtherOwner() {
    if (!process_) return;
    g_output_stream_close(g_subprocess_get_stdin_pipe(process_.get()), nullptr, nullptr);
    g_subprocess_wait(process_.get(), nullptr, nullptr);
  }

 private:
  glib::Object<GSubprocess> process_;
};

class GtkSensitiveClipboardTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs a display"; }

  std::optional<std::string> held() { return runUntilComplete(clipboard_->text()); }

  engine::FakeHost host_;  // serves nothing: the app lock falls back on the clipboard
  std::shared_ptr<ui::GtkSensitiveClipboard> clipboard_ = std::make_shared<ui::GtkSensitiveClipboard>();
  AppLockPlatform platform_{clipboard_};
};

// One case: the display's clipboard is shared by every test process that
// runs beside this one, so the steps must not run in parallel.
TEST_F(GtkSensitiveClipboardTest, ClearsOnlyWhileTheClipboardHoldsTheSecret) {
  runUntilComplete(platform_.copySensitive("JBSWY3DPEHPK3PXP"));
  EXPECT_EQ(held(), "JBSWY3DPEHPK3PXP");
  runUntilComplete(platform_.clearSensitiveCopy("JBSWY3DPEHPK3PXP"));
  EXPECT_EQ(held(), "");

  // What another program copied since stays.
  runUntilComplete(platform_.copySensitive("JBSWY3DPEHPK3PXP"));
  {
    OtherOwner other("a line the user copied");
    ASSERT_TRUE(testing::waitFor([&] { return held() == "a line the user copied"; }));
    runUntilComplete(platform_.clearSensitiveCopy("JBSWY3DPEHPK3PXP"));
    EXPECT_EQ(held(), "a line the user copied");
  }

  // Another program took the very text over (a clipboard manager does): it
  // is still the secret, so it goes.
  OtherOwner keeper("JBSWY3DPEHPK3PXP");
  ASSERT_TRUE(testing::waitFor([&] { return held() == "JBSWY3DPEHPK3PXP"; }));
  runUntilComplete(platform_.clearSensitiveCopy("JBSWY3DPEHPK3PXP"));
  EXPECT_EQ(held(), "");
}

}  // namespace
}  // namespace lumarex
