# LUMAREX_SANITIZE=ON builds every target of the tree (runner, app library,
# tools, tests) with AddressSanitizer and UndefinedBehaviorSanitizer. The
# runner dlopens the app library, so both must carry the same runtime; that
# is why the flags are global rather than per target. Any report ends the
# process with a failure (no recovery), so a test that triggers one fails.
option(LUMAREX_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)

if(LUMAREX_SANITIZE)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "LUMAREX_SANITIZE needs clang (configure with -DCMAKE_CXX_COMPILER=clang++-16)")
  endif()
  set(LUMAREX_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  # Unoptimised: the sanitizer tree compiles a quarter faster than at -O1
  # and its tests run as fast (both measured; the time goes to the
  # sanitizer runtime and the uninstrumented toolkit), and stack traces
  # stay exact. The tree is for finding faults, not for figures.
  foreach(lang C CXX)
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-O0 -g -DNDEBUG")
  endforeach()
  add_compile_options(${LUMAREX_SANITIZER_FLAGS})
  add_link_options(${LUMAREX_SANITIZER_FLAGS})
endif()
