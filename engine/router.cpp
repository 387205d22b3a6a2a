/*
 * Carries messages between two endpoints through one queue that an idle source on the default main
 * context drains. Sending posts a delivery step; that step looks up the receiver's handler, and
 * the answer is posted as a further step. Both endpoints share one State, which holds the
 * handlers, the queue and the source. Queued steps refer to it weakly, so they do not keep it
 * alive.
 */
#include "engine/router.hpp"

#include <glib.h>

#include <deque>
#include <map>

#include "engine/glib_handles.hpp"

namespace lumarex::engine {

namespace {

class Endpoint : public BinaryMessenger {
 public:
  Endpoint(Router::State& state, int side) : state_(state), side_(side) {}
  void send(const std::string& channel, Bytes message, BinaryReplyCallback reply) override;
  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override;

 private:
  Router::State& state_;
  int side_;
};

}  // namespace

struct Router::State : std::enable_shared_from_this<Router::State> {
  // Indexed by the receiving side: 0 is the host, 1 the app.
  std::map<std::string, std::shared_ptr<BinaryMessageHandler>> handlers[2];
  std::deque<std::function<void()>> queue;
  glib::SourceId source;
  Endpoint ends[2]{{*this, 0}, {*this, 1}};

  // Runs `step` as a later main-loop step, after everything posted before it.
  void post(std::function<void()> step) {
    queue.push_back(std::move(step));
    if (!source) {
      // One source serves the whole queue. Default priority keeps messages from waiting behind
      // other default-priority work, as a plain idle would. The raw pointer holds because
      // destroying the state removes the source.
      source.reset(g_idle_add_full(G_PRIORITY_DEFAULT, &State::dispatch, this, nullptr));
    }
  }

  static gboolean dispatch(gpointer data) {
    auto* self = static_cast<State*>(data);
    // Hold the state while steps run: a step may destroy the router.
    auto keep = self->shared_from_this();
    // Only steps queued on entry run in this pass. With three queued and the first posting
    // another, three run and the fourth waits for the next main-loop turn.
    std::size_t due = self->queue.size();
    while (due-- > 0 && !self->queue.empty()) {
      // Taken off the queue first, since a running step may post more.
      auto step = std::move(self->queue.front());
      self->queue.pop_front();
      step();
      if (keep.use_count() == 1) {
        // The router is gone: drop the rest.
        self->queue.clear();
      }
    }
    if (!self->queue.empty()) return G_SOURCE_CONTINUE;
    // Must come before `keep` is released, or a dying state would remove a source that is already
    // ending.
    self->source.forget();
    return G_SOURCE_REMOVE;
  }

  void deliver(int toSide, const std::string& channel, Bytes message, BinaryReplyCallback reply) {
    std::weak_ptr<State> weak = weak_from_this();
    post([weak, toSide, channel, message = std::move(message), reply = std::move(reply)]() mutable {
      auto self = weak.lock();
      if (!self) return;
      auto found = self->handlers[toSide].find(channel);
      if (found == self->handlers[toSide].end()) {
        // Nobody serves the channel: a call is answered empty, a one-way
        // message is dropped.
        if (reply) self->post([reply = std::move(reply)] { reply(Bytes{}); });
        return;
      }
      // The extra reference lets a handler replace or remove itself while it runs.
      auto handler = found->second;
      BinaryResponse response;
      if (reply) {
        // Even an immediate answer is posted, so the caller is never re-entered from the handler;
        // an answer after the router is gone is dropped.
        response = BinaryResponse([weak, reply = std::move(reply)](Bytes answer) mutable {
          if (auto state = weak.lock()) {
            state->post([reply = std::move(reply), answer = std::move(answer)]() mutable { reply(std::move(answer)); });
          }
        });
      }
      (*handler)(std::move(message), std::move(response));
    });
  }
};

namespace {

void Endpoint::send(const std::string& channel, Bytes message, BinaryReplyCallback reply) {
  state_.deliver(1 - side_, channel, std::move(message), std::move(reply));
}

// Takes effect at once, also for messages already queued, because handlers are looked up on
// delivery.
void Endpoint::setMessageHandler(const std::string& channel, BinaryMessageHandler handler) {
  if (handler) {
    state_.handlers[side_][channel] = std::make_shared<BinaryMessageHandler>(std::move(handler));
  } else {
    state_.handlers[side_].erase(channel);
  }
}

}  // namespace

Router::Router() : state_(std::make_shared<State>()) {}

Router::~Router() = default;

BinaryMessenger& Router::hostSide() {
  return state_->ends[0];
}
BinaryMessenger& Router::appSide() {
  return state_->ends[1];
}

}  // namespace lumarex::engine
