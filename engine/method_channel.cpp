/*
 * Maps method calls and their results to byte messages on a named messenger channel. An outgoing
 * call is encoded and sent, and its reply is decoded into a MethodResult for a callback or a
 * waiting coroutine. An incoming call is decoded and passed to the handler with a handle for the
 * answer. The callbacks capture the codec rather than the channel object, so the codec must
 * outlive them.
 */
#include "engine/method_channel.hpp"

#include <glib.h>

namespace lumarex::engine {

void MethodResultHandle::success(const Value& value) {
  response_.send(StandardMethodCodec::instance().encodeSuccessEnvelope(value));
}

void MethodResultHandle::error(const std::string& code, const std::optional<std::string>& message,
                               const Value& details) {
  response_.send(StandardMethodCodec::instance().encodeErrorEnvelope(code, message, details));
}

void MethodResultHandle::notImplemented() {
  // decodeEnvelope turns an empty reply back into "not implemented".
  response_.send(Bytes{});
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name, const StandardMethodCodec& codec)
    : messenger_(messenger), name_(std::move(name)), codec_(codec) {}

void MethodChannel::invokeMethod(const std::string& method, const Value& arguments, MethodResultCallback onResult) {
  Bytes message = codec_.encodeMethodCall({method, arguments});
  if (!onResult) {
    messenger_.send(name_, std::move(message));
    return;
  }
  // Capturing `this` would tie a late reply to the channel object, which may be gone by then.
  const StandardMethodCodec* codec = &codec_;
  messenger_.send(name_, std::move(message), [codec, onResult = std::move(onResult)](Bytes reply) {
    MethodResult result;
    try {
      result = codec->decodeEnvelope(reply);
    } catch (const CodecError& e) {
      result = MethodResult::error("decode-error", std::string(e.what()));
    }
    // Runs outside the try block, so a CodecError thrown by the callback is not taken for a bad
    // reply.
    onResult(std::move(result));
  });
}

// Nothing is sent until the result is awaited; the awaiter refers to this channel, which must
// still exist then.
MethodChannel::CallAwaiter MethodChannel::call(std::string method, Value arguments) {
  return CallAwaiter(*this, std::move(method), std::move(arguments));
}

void MethodChannel::CallAwaiter::await_suspend(std::coroutine_handle<> waiting) {
  // The awaiter and the reply callback share this state. If the coroutine is destroyed while
  // suspended, the awaiter's destructor marks it abandoned and a late reply does not resume a dead
  // frame.
  state_ = std::make_shared<State>();
  state_->waiting = waiting;
  // Replies always arrive as a later main-loop step, never inside this call.
  channel_.invokeMethod(method_, arguments_, [state = state_](MethodResult result) {
    // Stored before resuming, because await_resume reads it at once.
    state->result = std::move(result);
    if (!state->abandoned) state->waiting.resume();
  });
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  if (!handler) {
    messenger_.setMessageHandler(name_, nullptr);
    return;
  }
  const StandardMethodCodec* codec = &codec_;
  std::string channel = name_;
  messenger_.setMessageHandler(name_,
                               [codec, channel, handler = std::move(handler)](Bytes message, BinaryResponse response) {
                                 MethodCall call;
                                 try {
                                   call = codec->decodeMethodCall(message);
                                 } catch (const CodecError& e) {
                                   g_warning("Malformed method call on %s: %s", channel.c_str(), e.what());
                                   MethodResultHandle(std::move(response)).error("decode-error", std::string(e.what()));
                                   return;
                                 }
                                 handler(call, MethodResultHandle(std::move(response)));
                               });
}

}  // namespace lumarex::engine
