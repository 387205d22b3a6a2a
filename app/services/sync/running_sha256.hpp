#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace lumarex {

// A SHA-256 fed piece by piece as bytes go by, so that what a transfer
// moved is hashed without reading the file again. Fed from one thread at a
// time; read once the feeding is over.
class RunningSha256 {
 public:
  RunningSha256();
  ~RunningSha256();
  RunningSha256(const RunningSha256&) = delete;
  RunningSha256& operator=(const RunningSha256&) = delete;

  void add(std::string_view bytes);
  // The lower-case hex digest of everything added; none when the digest
  // failed at any point. Closes the digest: call once.
  std::optional<std::string> finishHex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
  bool failed_ = false;
};

}  // namespace lumarex
