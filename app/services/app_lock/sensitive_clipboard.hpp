#pragma once

#include <optional>
#include <string>

#include "core/task.hpp"

namespace lumarex {

// The system clipboard's plain text, for copies of secrets.
class SensitiveClipboard {
 public:
  virtual ~SensitiveClipboard() = default;

  virtual void setText(const std::string& text) = 0;
  // What the clipboard holds as text now; none when it holds no text.
  virtual Task<std::optional<std::string>> text() = 0;
};

}  // namespace lumarex
