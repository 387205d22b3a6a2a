/*
 * Registers a GLib log handler that appends each message of one domain to a list until the object
 * is destroyed.
 */
#include "support/log_capture.hpp"

#include <glib.h>

namespace lumarex::testing {

LogCapture::LogCapture() {
  // GLib skips a handler whose mask lacks a flag the message carries, so the fatal and recursion
  // flags are included.
  handler_ = g_log_set_handler(
      "lumarex", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL | G_LOG_FLAG_RECURSION),
      [](const gchar*, GLogLevelFlags, const gchar* message, gpointer self) {
        static_cast<LogCapture*>(self)->lines_.emplace_back(message);
      },
      this);
}

LogCapture::~LogCapture() {
  g_log_remove_handler("lumarex", handler_);
}

bool LogCapture::contains(const std::string& fragment) const {
  for (const auto& line : lines_)
    if (line.find(fragment) != std::string::npos) return true;
  return false;
}

}  // namespace lumarex::testing
