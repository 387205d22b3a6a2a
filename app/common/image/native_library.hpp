#pragma once

#include <dlfcn.h>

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

}  // namespace lumarex
