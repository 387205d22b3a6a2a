#pragma once

// Owning handles for GLib, GObject and GIO C objects, shared by the runner and
// the app library: each frees its object with the one function that matches
// how it was made, once, when the handle goes. No GTK header here, so
// display-free code can use it; GDK/GTK-only kinds are in view/gtk_handles.hpp.

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include <string>
#include <utility>

namespace lumarex::glib {

// Sole owner of one `T*` freed with `Free`. Move-only; empty after a move.
template <typename T, auto Free>
class Owned {
 public:
  Owned() = default;
  // Takes over a pointer the caller owns (a "transfer full" result).
  explicit Owned(T* pointer) noexcept : pointer_(pointer) {}
  Owned(Owned&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) reset(std::exchange(other.pointer_, nullptr));
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() { reset(); }

  T* get() const noexcept { return pointer_; }
  T* operator->() const noexcept { return pointer_; }
  explicit operator bool() const noexcept { return pointer_ != nullptr; }

  // Gives the pointer up without freeing it.
  [[nodiscard]] T* release() noexcept { return std::exchange(pointer_, nullptr); }
  void reset(T* pointer = nullptr) noexcept {
    if (T* old = std::exchange(pointer_, pointer)) Free(old);
  }
  // For C out-parameters (`GError**`, `gchar**`): frees what is held and
  // hands the slot to the callee, which fills it with a new owned pointer.
  T** out() noexcept {
    reset();
    return &pointer_;
  }

 private:
  T* pointer_ = nullptr;
};

namespace detail {
inline void unrefObject(gpointer object) {
  g_object_unref(object);
}
}  // namespace detail

// A string or buffer from g_malloc (g_strdup, g_build_filename, …).
using Chars = Owned<gchar, g_free>;
// A NULL-terminated string array (g_strdupv, g_strsplit, …).
using Strv = Owned<gchar*, g_strfreev>;
using Error = Owned<GError, g_error_free>;
using KeyFile = Owned<GKeyFile, g_key_file_unref>;
using Variant = Owned<GVariant, g_variant_unref>;
using MainContext = Owned<GMainContext, g_main_context_unref>;
using Source = Owned<GSource, g_source_unref>;
using DateTime = Owned<GDateTime, g_date_time_unref>;
using TimeZone = Owned<GTimeZone, g_time_zone_unref>;
using HashTable = Owned<GHashTable, g_hash_table_unref>;
// A GList whose elements are not owned by it.
using List = Owned<GList, g_list_free>;

// One reference to a GObject or anything derived (GDBusConnection, GtkWidget, …).
template <typename T>
using Object = Owned<T, detail::unrefObject>;

// A new reference to `object`, which the caller keeps owning too.
template <typename T>
Object<T> retain(T* object) {
  return Object<T>(object ? static_cast<T*>(g_object_ref(object)) : nullptr);
}

// The text of a GLib string, empty for null.
inline std::string text(const Chars& chars) {
  return chars ? std::string(chars.get()) : std::string();
}

// A main-loop source by id (g_timeout_add, g_idle_add, …), removed when the
// handle goes unless it ran out first. A callback that returns
// G_SOURCE_REMOVE must call `forget()` so that the id is not removed twice.
class SourceId {
 public:
  SourceId() = default;
  explicit SourceId(guint id) noexcept : id_(id) {}
  SourceId(SourceId&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  SourceId& operator=(SourceId&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SourceId(const SourceId&) = delete;
  SourceId& operator=(const SourceId&) = delete;
  ~SourceId() { reset(); }

  guint get() const noexcept { return id_; }
  explicit operator bool() const noexcept { return id_ != 0; }
  void reset(guint id = 0) noexcept {
    if (guint old = std::exchange(id_, id)) g_source_remove(old);
  }
  // The source has ended by itself; nothing is left to remove.
  void forget() noexcept { id_ = 0; }

 private:
  guint id_ = 0;
};

// A signal handler connected to an object it keeps a reference on, so it
// can be disconnected when the handle goes, whatever happened to others'
// references.
class SignalHandler {
 public:
  SignalHandler() = default;
  SignalHandler(gpointer instance, gulong id) : instance_(retain(G_OBJECT(instance))), id_(id) {}
  SignalHandler(SignalHandler&& other) noexcept
      : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0)) {}
  SignalHandler& operator=(SignalHandler&& other) noexcept {
    if (this != &other) {
      reset();
      instance_ = std::move(other.instance_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  SignalHandler(const SignalHandler&) = delete;
  SignalHandler& operator=(const SignalHandler&) = delete;
  ~SignalHandler() { reset(); }

  explicit operator bool() const noexcept { return id_ != 0; }
  void reset() noexcept {
    if (gulong id = std::exchange(id_, 0); id != 0 && instance_) g_signal_handler_disconnect(instance_.get(), id);
    instance_.reset();
  }

 private:
  Object<GObject> instance_;
  gulong id_ = 0;
};

// An emission hook (g_signal_add_emission_hook), removed when the handle goes.
class EmissionHook {
 public:
  EmissionHook() = default;
  EmissionHook(guint signal, gulong id) noexcept : signal_(signal), id_(id) {}
  EmissionHook(EmissionHook&& other) noexcept
      : signal_(std::exchange(other.signal_, 0)), id_(std::exchange(other.id_, 0)) {}
  EmissionHook& operator=(EmissionHook&& other) noexcept {
    if (this != &other) {
      reset();
      signal_ = std::exchange(other.signal_, 0);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  EmissionHook(const EmissionHook&) = delete;
  EmissionHook& operator=(const EmissionHook&) = delete;
  ~EmissionHook() { reset(); }

  explicit operator bool() const noexcept { return id_ != 0; }
  void reset() noexcept {
    if (gulong id = std::exchange(id_, 0)) g_signal_remove_emission_hook(signal_, id);
    signal_ = 0;
  }

 private:
  guint signal_ = 0;
  gulong id_ = 0;
};

// A D-Bus signal subscription, with a reference on its connection; ended
// when the handle goes.
class DBusSubscription {
 public:
  DBusSubscription() = default;
  DBusSubscription(GDBusConnection* bus, guint id) : bus_(retain(bus)), id_(id) {}
  DBusSubscription(DBusSubscription&& other) noexcept : bus_(std::move(other.bus_)), id_(std::exchange(other.id_, 0)) {}
  DBusSubscription& operator=(DBusSubscription&& other) noexcept {
    if (this != &other) {
      reset();
      bus_ = std::move(other.bus_);
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  DBusSubscription(const DBusSubscription&) = delete;
  DBusSubscription& operator=(const DBusSubscription&) = delete;
  ~DBusSubscription() { reset(); }

  explicit operator bool() const noexcept { return id_ != 0; }
  void reset() noexcept {
    if (guint id = std::exchange(id_, 0); id != 0 && bus_) g_dbus_connection_signal_unsubscribe(bus_.get(), id);
    bus_.reset();
  }

 private:
  Object<GDBusConnection> bus_;
  guint id_ = 0;
};

// A bus name watch (g_bus_watch_name*), stopped when the handle goes.
class NameWatch {
 public:
  NameWatch() = default;
  explicit NameWatch(guint id) noexcept : id_(id) {}
  NameWatch(NameWatch&& other) noexcept : id_(std::exchange(other.id_, 0)) {}
  NameWatch& operator=(NameWatch&& other) noexcept {
    if (this != &other) {
      reset();
      id_ = std::exchange(other.id_, 0);
    }
    return *this;
  }
  NameWatch(const NameWatch&) = delete;
  NameWatch& operator=(const NameWatch&) = delete;
  ~NameWatch() { reset(); }

  explicit operator bool() const noexcept { return id_ != 0; }
  void reset() noexcept {
    if (guint id = std::exchange(id_, 0)) g_bus_unwatch_name(id);
  }

 private:
  guint id_ = 0;
};

}  // namespace lumarex::glib
