/*
 * Checks handles that own GLib resources: objects, errors, strings, main loop sources, signal
 * handlers and emission hooks. The common rule is that a resource is given up exactly once,
 * whether its handle is reset, moved from, assigned over or leaves its scope, and not at all once
 * ownership was handed back. Weak references count finalised objects, a log handler collects
 * GLib's complaints, and a bounded loop runs the main context for the source tests.
 */
#include "engine/glib_handles.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumarex::glib {
namespace {

// Counts the finalisations of the objects it watches.
struct Finalised {
  int count = 0;
  // A weak reference does not keep the object alive, so watching does not change what is measured.
  // The callback gets the address of this counter, which therefore has to outlive the object. The
  // object is returned so that the call can stand inside a handle's constructor.
  GObject* watch(GObject* object) {
    g_object_weak_ref(
        object, [](gpointer data, GObject*) { ++static_cast<Finalised*>(data)->count; }, this);
    return object;
  }
};

// The caller owns the single reference that the new object starts with.
GObject* newObject() {
  return G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
}

// Collects GLib's own criticals and warnings while it lives (a source removed
// twice is one).
class GLibComplaints {
 public:
  // Listens to the "GLib" log domain only; messages logged under another domain do not land here.
  GLibComplaints()
      : handler_(g_log_set_handler(
            "GLib", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
            [](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
              static_cast<std::vector<std::string>*>(data)->emplace_back(message);
            },
            &lines_)) {}
  ~GLibComplaints() { g_log_remove_handler("GLib", handler_); }
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  // Declared before the handler id, so the list is built before the log handler that writes to it
  // is installed.
  std::vector<std::string> lines_;
  guint handler_;
};

// Runs the default main context until `done` or until nothing is left to do.
template <typename Done>
bool iterateUntil(Done done) {
  // Polls without blocking and gives up after 10000 rounds, so a source that never fires makes a
  // test fail and not hang.
  for (int i = 0; i < 10000 && !done(); ++i) g_main_context_iteration(nullptr, FALSE);
  return done();
}

TEST(GLibHandles, AnObjectIsReleasedOnceWhicheverWayItsHandleEnds) {
  // Each function ends the handle in its own way, and the scope in the loop then destroys it. The
  // count is read after that, so a handle that stayed full after a move would show up as a second
  // release.
  const struct {
    const char* label;
    void (*end)(Object<GObject>&);
  } cases[] = {
      {"handle goes out of scope", [](Object<GObject>&) {}},
      {"reset", [](Object<GObject>& o) { o.reset(); }},
      {"moved into a handle that goes", [](Object<GObject>& o) { Object<GObject> other(std::move(o)); }},
      {"moved over by an empty handle", [](Object<GObject>& o) { o = Object<GObject>(); }},
      {"out-parameter slot taken", [](Object<GObject>& o) { *o.out() = nullptr; }},
  };
  for (const auto& c : cases) {
    Finalised finalised;
    {
      Object<GObject> handle(finalised.watch(newObject()));
      c.end(handle);
    }
    EXPECT_EQ(finalised.count, 1) << c.label;
  }
}

TEST(GLibHandles, AssigningOverAHandleReleasesWhatItHeld) {
  Finalised first;
  Finalised second;
  Object<GObject> handle(first.watch(newObject()));
  handle = Object<GObject>(second.watch(newObject()));
  // The first object goes during the assignment itself, not when the handle ends.
  EXPECT_EQ(first.count, 1);
  EXPECT_EQ(second.count, 0);
  handle.reset();
  EXPECT_EQ(second.count, 1);
}

TEST(GLibHandles, ReleaseHandsOwnershipBack) {
  Finalised finalised;
  GObject* raw = nullptr;
  {
    Object<GObject> handle(finalised.watch(newObject()));
    raw = handle.release();
    EXPECT_FALSE(handle);
  }
  EXPECT_EQ(finalised.count, 0);
  // The reference now belongs to the test, which has to drop it by hand.
  g_object_unref(raw);
  EXPECT_EQ(finalised.count, 1);
}

TEST(GLibHandles, RetainTakesAReferenceOfItsOwn) {
  Finalised finalised;
  GObject* object = finalised.watch(newObject());
  {
    Object<GObject> extra = retain(object);
    EXPECT_EQ(extra.get(), object);
  }
  EXPECT_EQ(finalised.count, 0) << "the caller's reference is still there";
  g_object_unref(object);
  EXPECT_EQ(finalised.count, 1);
  // Null gives an empty handle. The type is spelled out because it cannot be deduced from nullptr.
  EXPECT_FALSE(retain<GObject>(nullptr));
}

TEST(GLibHandles, OutParameterReceivesAnErrorFromACall) {
  Error error;
  Chars contents;
  EXPECT_FALSE(g_file_get_contents("/nonexistent/lumarex/file", contents.out(), nullptr, error.out()));
  ASSERT_TRUE(error);
  EXPECT_TRUE(g_error_matches(error.get(), G_FILE_ERROR, G_FILE_ERROR_NOENT));
  // A second call through the same handle frees the first error first.
  EXPECT_FALSE(g_file_get_contents("/nonexistent/lumarex/other", contents.out(), nullptr, error.out()));
  // GLib expects an error slot to hold null when a call begins, so out() has to empty the handle
  // and not just pass on its address.
  EXPECT_TRUE(error);
}

TEST(GLibHandles, StringsAndArraysCarryTheirText) {
  Chars path(g_build_filename("a", "b", nullptr));
  EXPECT_EQ(text(path), "a" G_DIR_SEPARATOR_S "b");
  EXPECT_EQ(text(Chars()), "");
  Strv parts(g_strsplit("x,y,z", ",", -1));
  ASSERT_TRUE(parts);
  EXPECT_EQ(g_strv_length(parts.get()), 3u);
  EXPECT_STREQ(parts.get()[2], "z");
}

TEST(GLibHandles, ASourceIsRemovedWhenItsHandleGoes) {
  bool fired = false;
  {
    // With a delay of 0 the timeout is due at once, so it would fire in the loop below if it were
    // still attached.
    SourceId timeout(g_timeout_add(
        0,
        [](gpointer data) {
          *static_cast<bool*>(data) = true;
          return G_SOURCE_REMOVE;
        },
        &fired));
    EXPECT_TRUE(timeout);
  }
  bool later = false;
  // A low-priority source runs only when nothing more urgent is ready. Once it has run, a timeout
  // left behind at default priority would have had its turn, so the wait needs no fixed time.
  g_idle_add_full(
      G_PRIORITY_LOW,
      [](gpointer data) {
        *static_cast<bool*>(data) = true;
        return G_SOURCE_REMOVE;
      },
      &later, nullptr);
  ASSERT_TRUE(iterateUntil([&] { return later; }));
  EXPECT_FALSE(fired);
}

TEST(GLibHandles, ASourceThatEndedItselfIsNotRemovedAgain) {
  GLibComplaints complaints;
  struct State {
    SourceId source;
    bool fired = false;
  } state;
  // The callback cannot run before the main context is iterated, so the id is already stored when
  // forget() is called.
  state.source.reset(g_idle_add(
      [](gpointer data) {
        auto* s = static_cast<State*>(data);
        s->fired = true;
        // Returning G_SOURCE_REMOVE ends the source, so the handle must let go of the id without
        // removing it. Otherwise the reset below would remove it a second time and GLib would log
        // a complaint.
        s->source.forget();
        return G_SOURCE_REMOVE;
      },
      &state));
  ASSERT_TRUE(iterateUntil([&] { return state.fired; }));
  EXPECT_FALSE(state.source);
  state.source.reset();
  // The message is evaluated only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(complaints.lines().empty()) << complaints.lines().front();
}

// The parameters have to match those of "activate", because G_CALLBACK casts the function and the
// compiler no longer checks them.
void countActivation(GSimpleAction*, GVariant*, gpointer data) {
  ++*static_cast<int*>(data);
}

TEST(GLibHandles, ASignalHandlerIsDisconnectedWhenItsHandleGoes) {
  Object<GSimpleAction> action(g_simple_action_new("go", nullptr));
  int heard = 0;
  {
    SignalHandler handler(action.get(),
                          g_signal_connect(action.get(), "activate", G_CALLBACK(countActivation), &heard));
    g_action_activate(G_ACTION(action.get()), nullptr);
    EXPECT_EQ(heard, 1);
  }
  g_action_activate(G_ACTION(action.get()), nullptr);
  EXPECT_EQ(heard, 1);
}

TEST(GLibHandles, ASignalHandlerKeepsItsObjectUntilItIsDisconnected) {
  Finalised finalised;
  GSimpleAction* action = g_simple_action_new("go", nullptr);
  finalised.watch(G_OBJECT(action));
  int heard = 0;
  SignalHandler handler(action, g_signal_connect(action, "activate", G_CALLBACK(countActivation), &heard));
  // Drops the test's own reference, so from here on only the signal handler's handle keeps the
  // action alive.
  g_object_unref(action);
  EXPECT_EQ(finalised.count, 0);
  handler.reset();
  EXPECT_EQ(finalised.count, 1);
  EXPECT_EQ(heard, 0);
}

gboolean countEmission(GSignalInvocationHint*, guint, const GValue*, gpointer data) {
  ++*static_cast<int*>(data);
  // TRUE keeps the hook installed. With FALSE GLib would remove it after the first emission, and
  // the second check would pass without the handle doing anything.
  return TRUE;
}

TEST(GLibHandles, AnEmissionHookIsRemovedWhenItsHandleGoes) {
  Object<GSimpleAction> action(g_simple_action_new("go", nullptr));
  // The lookup finds the signal only after the class has been set up, which creating the action
  // above has done.
  const guint signal = g_signal_lookup("activate", G_TYPE_SIMPLE_ACTION);
  int seen = 0;
  {
    EmissionHook hook(signal, g_signal_add_emission_hook(signal, 0, countEmission, &seen, nullptr));
    g_signal_emit_by_name(action.get(), "activate", nullptr);
    EXPECT_EQ(seen, 1);
  }
  g_signal_emit_by_name(action.get(), "activate", nullptr);
  EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace lumarex::glib
