#pragma once

#include <dlfcn.h>

#include <memory>
#include <mutex>
#include <span>
#include <string>

// Opening a native library by shared-object name at run time, for the
// decoders that use a library only when the system has it.
namespace lumarex {

// How a decoder opens a library: dlopen in the app, something that finds
// nothing (or counts its calls) in tests.
using OpenNativeLibrary = void* (*)(const char* soname);

inline void* openNativeLibrary(const char* soname) {
  return ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

// `symbol` from `library` as a function pointer of the type its own header
// declares (`decltype(&name)`); null when it is missing.
template <typename Function>
Function nativeSymbol(void* library, const char* symbol) {
  return reinterpret_cast<Function>(::dlsym(library, symbol));
}

// One native library, looked up on first use and only then: the first name
// that opens and whose functions `Library::resolve(handle)` all finds. The
// outcome, absence included, holds for the life of the object, so a missing
// library costs one round of lookups. Safe when several threads ask at once.
template <typename Library>
class NativeLibraryOnce {
 public:
  NativeLibraryOnce(OpenNativeLibrary open, std::span<const char* const> names) : open_(open), names_(names) {}

  const Library* get() const {
    std::call_once(resolved_, [this] {
      for (const char* name : names_) {
        void* handle = open_(name);
        if (handle == nullptr) continue;
        auto candidate = std::make_unique<Library>();
        // A name that lacks a function stays loaded: libraries that register
        // plugins or codecs are not safe to unload, and this happens once.
        if (candidate->resolve(handle)) {
          library_ = std::move(candidate);
          return;
        }
      }
    });
    return library_.get();
  }

 private:
  OpenNativeLibrary open_;
  std::span<const char* const> names_;
  mutable std::once_flag resolved_;
  mutable std::unique_ptr<Library> library_;
};

}  // namespace lumarex
