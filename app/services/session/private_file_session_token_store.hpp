#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "services/session/preferences_session_token_store.hpp"

namespace lumarex {

// The token in the file "session.token" of the application support folder,
// readable by the user alone; the pending logout in the preferences. The
// preference "auth.token" is still read when the file holds no token, and
// removed once the file holds one.
class PrivateFileSessionTokenStore : public PreferencesSessionTokenStore {
 public:
  PrivateFileSessionTokenStore(std::filesystem::path supportDirectory, PreferencesSource preferences);

  Task<std::optional<std::string>> read() override;
  // Fails, touching nothing, when "session.token" is a link or anything but
  // a regular file of the user's with one name.
  Task<void> write(std::string token) override;
  Task<void> clear() override;

  const std::filesystem::path& file() const { return file_; }

  static inline constexpr const char* kFileName = "session.token";

 private:
  std::filesystem::path directory_;
  std::filesystem::path file_;
};

}  // namespace lumarex
