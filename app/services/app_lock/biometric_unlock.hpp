#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"

namespace lumarex {

enum class BiometricKind { fingerprint, face };

// Biometric and device authentication, where the platform offers it.
class BiometricUnlock {
 public:
  virtual ~BiometricUnlock() = default;
  virtual Task<bool> deviceAuthAvailable() = 0;
  virtual Task<std::optional<BiometricKind>> availableKind() = 0;
  virtual Task<bool> authenticate(std::string reason) = 0;
  virtual Task<bool> authenticateDevice(std::string reason) = 0;
};

// This desktop offers neither: every answer is no.
class LocalAuthBiometricUnlock final : public BiometricUnlock {
 public:
  Task<bool> deviceAuthAvailable() override { co_return false; }
  Task<std::optional<BiometricKind>> availableKind() override { co_return std::nullopt; }
  Task<bool> authenticate(std::string) override { co_return false; }
  Task<bool> authenticateDevice(std::string) override { co_return false; }
};

}  // namespace lumarex
