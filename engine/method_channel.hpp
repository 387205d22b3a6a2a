#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/binary_messenger.hpp"
#include "engine/standard_codec.hpp"

namespace lumarex::engine {

// The answer to one method call, move-only, answered once. Dropped unanswered
// it answers "not implemented".
class MethodResultHandle {
 public:
  explicit MethodResultHandle(BinaryResponse response) : response_(std::move(response)) {}

  void success(const Value& value = Value());
  void error(const std::string& code, const std::optional<std::string>& message = std::nullopt,
             const Value& details = Value());
  void notImplemented();
  bool answered() const { return response_.answered(); }

 private:
  BinaryResponse response_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResultHandle result)>;
using MethodResultCallback = std::function<void(MethodResult result)>;

// A named channel of method calls over a messenger, in the standard method
// codec. Calls can go both ways; a call without a result callback is a
// one-way message.
class MethodChannel {
 public:
  MethodChannel(BinaryMessenger& messenger, std::string name,
                const StandardMethodCodec& codec = StandardMethodCodec::instance());

  const std::string& name() const { return name_; }

  // The callback runs as a later main-loop step. A reply that cannot be
  // decoded arrives as the error "decode-error".
  void invokeMethod(const std::string& method, const Value& arguments = Value(), MethodResultCallback onResult = {});

  // Awaitable form for coroutines: `MethodResult r = co_await channel.call("m")`.
  class CallAwaiter;
  CallAwaiter call(std::string method, Value arguments = Value());

  // A call that cannot be decoded is answered with the error "decode-error".
  // The handler belongs to the messenger, not to this object: it stays until
  // replaced or removed with an empty handler, so remove it before what it
  // uses goes away.
  void setMethodCallHandler(MethodCallHandler handler);

 private:
  BinaryMessenger& messenger_;
  std::string name_;
  const StandardMethodCodec& codec_;
};

class MethodChannel::CallAwaiter {
 public:
  CallAwaiter(MethodChannel& channel, std::string method, Value arguments)
      : channel_(channel), method_(std::move(method)), arguments_(std::move(arguments)) {}
  CallAwaiter(CallAwaiter&&) = default;
  ~CallAwaiter() {
    if (state_) state_->abandoned = true;
  }

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiting);
  MethodResult await_resume() { return std::move(*state_->result); }

 private:
  struct State {
    std::optional<MethodResult> result;
    std::coroutine_handle<> waiting;
    bool abandoned = false;
  };
  MethodChannel& channel_;
  std::string method_;
  Value arguments_;
  std::shared_ptr<State> state_;
};

}  // namespace lumarex::engine
