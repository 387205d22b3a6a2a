/*
 * Parses key-file text into a WindowStateRecord, with each lookup error turned into an empty
 * optional so that the parser decides which gaps reject the text.
 */
#include "runner/window_state_file.hpp"

#include <glib.h>

namespace lumarex::runner {
namespace {

constexpr const char* kGroup = "Window";

class KeyFile {
 public:
  KeyFile() : file_(g_key_file_new()) {}
  ~KeyFile() { g_key_file_unref(file_); }
  // A copy would unref the same GKeyFile a second time.
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;
  GKeyFile* get() const { return file_; }

  std::optional<int> integer(const char* key) const {
    GError* error = nullptr;
    const int value = g_key_file_get_integer(file_, kGroup, key, &error);
    // GLib returns 0 on failure, also a valid integer, so only the error tells them apart.
    if (error) {
      g_error_free(error);
      return std::nullopt;
    }
    return value;
  }

  std::optional<bool> boolean(const char* key) const {
    GError* error = nullptr;
    const gboolean value = g_key_file_get_boolean(file_, kGroup, key, &error);
    if (error) {
      g_error_free(error);
      return std::nullopt;
    }
    return value != FALSE;
  }

 private:
  GKeyFile* file_;
};

}  // namespace

std::optional<WindowStateRecord> parse_window_state(std::string_view text) {
  KeyFile file;
  // The length is passed because a string_view need not end in NUL.
  if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  // An empty optional also differs from 1, so a missing or malformed Version is rejected here.
  if (file.integer("Version") != 1) return std::nullopt;
  const auto width = file.integer("Width");
  const auto height = file.integer("Height");
  if (!width || !height) return std::nullopt;
  WindowStateRecord record{*width, *height, std::nullopt, file.boolean("Maximized").value_or(false)};
  const auto x = file.integer("X");
  const auto y = file.integer("Y");
  // Tests presence, not value: X=0 and Y=0 give a position.
  if (x && y) record.position = Point{*x, *y};
  return record;
}

}  // namespace lumarex::runner
