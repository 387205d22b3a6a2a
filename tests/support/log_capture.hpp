#pragma once

#include <string>
#include <vector>

namespace lumarex::testing {

// Collects the lines logged under the "lumarex" domain while it lives.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  const std::vector<std::string>& lines() const { return lines_; }
  bool contains(const std::string& fragment) const;

 private:
  unsigned handler_;
  std::vector<std::string> lines_;
};

}  // namespace lumarex::testing
