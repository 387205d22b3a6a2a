# What keeps the build quick on a small machine: the linker, the amount of
# debug information and headers precompiled once per tree.

# lld links the many test executables several times faster than ld.bfd.
option(LUMAREX_LLD "Link with lld" ON)
if(LUMAREX_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_link_options(-fuse-ld=lld)
endif()

# "full" for a debugger (make build, make run); "lines" keeps file and line
# for stack traces (sanitizer reports, crashes in CI) at a fraction of the
# size, which the trees that only run tests use.
set(LUMAREX_DEBUG_INFO "full" CACHE STRING "Debug information: full or lines")
set_property(CACHE LUMAREX_DEBUG_INFO PROPERTY STRINGS full lines)
if(LUMAREX_DEBUG_INFO STREQUAL "lines")
  foreach(lang C CXX)
    string(REPLACE "-g" "-g1" CMAKE_${lang}_FLAGS_RELWITHDEBINFO "${CMAKE_${lang}_FLAGS_RELWITHDEBINFO}")
  endforeach()
  set(LUMAREX_DWARF_FLAGS -gdwarf-4 -g1)
else()
  set(LUMAREX_DWARF_FLAGS -gdwarf-4)
endif()

# Test sources are compiled without optimisation: they are mostly set-up
# and assertions, and the optimiser takes most of their compile time. The
# code under test keeps the tree's optimisation, as it is in its libraries.
set(LUMAREX_TEST_OPTIMIZATION -O0)

# Precompiled headers, each built once per tree in a carrier target and
# reused by the others: "base" (standard library, GLib, nlohmann/json) for
# the display-free libraries, "gtk" (base and the GTK bindings) for the
# libraries that draw, "program" (the same as gtk) for the other
# executables, which are compiled position-independent and so cannot share a
# library's header, and "test" (gtk and GoogleTest, unoptimised) for the
# tests.
option(LUMAREX_PCH "Precompile the outside headers" ON)
set(LUMAREX_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/precompiled)

function(lumarex_pch_carriers)
  if(NOT LUMAREX_PCH)
    return()
  endif()
  set(base ${LUMAREX_PCH_DIR}/base.hpp)
  set(gtk ${base} ${LUMAREX_PCH_DIR}/gtk.hpp)
  set(program ${gtk})
  set(test ${gtk} ${LUMAREX_PCH_DIR}/testing.hpp)

  add_library(lumarex_pch_base STATIC EXCLUDE_FROM_ALL ${LUMAREX_PCH_DIR}/library.cpp)
  add_library(lumarex_pch_gtk STATIC EXCLUDE_FROM_ALL ${LUMAREX_PCH_DIR}/library.cpp)
  add_executable(lumarex_pch_program EXCLUDE_FROM_ALL ${LUMAREX_PCH_DIR}/program_main.cpp)
  set(kinds base gtk program)
  if(LUMAREX_BUILD_TESTS)
    add_executable(lumarex_pch_test EXCLUDE_FROM_ALL ${LUMAREX_PCH_DIR}/program_main.cpp)
    target_compile_options(lumarex_pch_test PRIVATE ${LUMAREX_TEST_OPTIMIZATION})
    list(APPEND kinds test)
  endif()
  foreach(kind ${kinds})
    target_link_libraries(lumarex_pch_${kind} PRIVATE PkgConfig::GLIB nlohmann_json::nlohmann_json)
    if(NOT kind STREQUAL "base")
      target_link_libraries(lumarex_pch_${kind} PRIVATE PkgConfig::GTKMM)
    endif()
    if(kind STREQUAL "test")
      target_link_libraries(lumarex_pch_${kind} PRIVATE GTest::gmock GTest::gtest)
    endif()
    target_precompile_headers(lumarex_pch_${kind} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${${kind}}>")
    # No time stamp in the header, so that ccache can cache it and what uses it.
    target_compile_options(lumarex_pch_${kind} PRIVATE ${LUMAREX_DWARF_FLAGS} -pthread
      "SHELL:-Xclang -fno-pch-timestamp")
  endforeach()
endfunction()

# lumarex_precompiled(TARGET [gtk|test]): the target's C++ sources start from
# a shared precompiled header: "test" when asked, "program" for another
# executable, "gtk" when asked, otherwise "base".
function(lumarex_precompiled target)
  if(NOT LUMAREX_PCH OR NOT TARGET lumarex_pch_base)
    return()
  endif()
  # A header compiled for default visibility does not serve a target that
  # hides its symbols (the engine's private copies, the app library).
  get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
  if(visibility)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  if(ARGV1 STREQUAL "test")
    set(kind test)
  elseif(type STREQUAL "EXECUTABLE")
    set(kind program)
  elseif(ARGV1 STREQUAL "gtk")
    set(kind gtk)
  else()
    set(kind base)
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM lumarex_pch_${kind})
  # The headers were compiled with threads on (GLib asks for them), which
  # every source that uses them must match.
  target_compile_options(${target} PRIVATE -pthread)
endfunction()
