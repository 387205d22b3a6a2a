# What keeps the build quick on a small machine: the linker, the amount of
# debug information and headers precompiled once per tree.

# lld links the many test executables several times faster than ld.bfd.
option(LUMAREX_LLD "Link with lld" ON)
if(LUMAREX_LLD AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_link_options(-fuse-ld=lld)
endif()

# A program records only the shared libraries it uses: a test program that
# names a hundred libraries on its link line and uses a few starts several
# times faster, and the tests that kill and restart a child start hundreds.
add_link_options(LINKER:--as-needed)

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
# libraries that draw, "ui" for the UI library, "program" (the same as gtk)
# for the other executables, which are compiled position-independent and so
# cannot share a library's header, and "test" (gtk and GoogleTest,
# unoptimised) for the tests.
#
# LUMAREX_PCH_PROJECT adds our own most parsed headers to "ui" and "test"
# (app.hpp, tests.hpp), which takes a fifth to a third off a heavy widget or
# test source. A change to one of them then rebuilds the UI library and every
# test, so it is for trees built once (CI's), not for a working tree.
option(LUMAREX_PCH "Precompile the outside headers" ON)
# Every target compiles with threads on (GLib asks for them), so that a
# precompiled header and the sources that use it agree.
add_compile_options(-pthread)
option(LUMAREX_PCH_PROJECT "Also precompile our own most parsed headers" OFF)
set(LUMAREX_PCH_DIR ${CMAKE_CURRENT_LIST_DIR}/precompiled)

function(lumarex_pch_carriers)
  if(NOT LUMAREX_PCH)
    return()
  endif()
  set(base ${LUMAREX_PCH_DIR}/base.hpp)
  set(gtk ${base} ${LUMAREX_PCH_DIR}/gtk.hpp)
  set(ui ${gtk})
  set(program ${gtk})
  set(test ${gtk} ${LUMAREX_PCH_DIR}/testing.hpp)
  if(LUMAREX_PCH_PROJECT)
    list(APPEND ui ${LUMAREX_PCH_DIR}/app.hpp)
    list(APPEND test ${LUMAREX_PCH_DIR}/app.hpp ${LUMAREX_PCH_DIR}/tests.hpp)
  endif()

  add_library(lumarex_pch_base STATIC EXCLUDE_FROM_ALL ${LUMAREX_PCH_DIR}/library.cpp)
  add_library(lumarex_pch_gtk STATIC EXCLUDE_FROM_ALL ${LUMAREX_PCH_DIR}/library.cpp)
  add_library(lumarex_pch_ui STATIC EXCLUDE_FROM_ALL ${LUMAREX_PCH_DIR}/library.cpp)
  # The carriers for executables are libraries too (so that a source waits
  # for the header alone, never for a link), compiled as executables are.
  add_library(lumarex_pch_program STATIC EXCLUDE_FROM_ALL ${LUMAREX_PCH_DIR}/library.cpp)
  set(kinds base gtk ui program)
  if(LUMAREX_BUILD_TESTS)
    add_library(lumarex_pch_test STATIC EXCLUDE_FROM_ALL ${LUMAREX_PCH_DIR}/library.cpp)
    target_compile_options(lumarex_pch_test PRIVATE ${LUMAREX_TEST_OPTIMIZATION})
    list(APPEND kinds test)
  endif()
  foreach(kind program test)
    if(TARGET lumarex_pch_${kind})
      set_target_properties(lumarex_pch_${kind} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(lumarex_pch_${kind} PRIVATE -fPIE)
    endif()
  endforeach()
  foreach(kind ${kinds})
    target_link_libraries(lumarex_pch_${kind} PRIVATE PkgConfig::GLIB nlohmann_json::nlohmann_json)
    if(NOT kind STREQUAL "base")
      target_link_libraries(lumarex_pch_${kind} PRIVATE PkgConfig::GTKMM)
    endif()
    if(kind STREQUAL "test")
      target_link_libraries(lumarex_pch_${kind} PRIVATE GTest::gmock GTest::gtest)
    endif()
    # Our headers are found where the UI library and the test support find
    # them (include folders and generated headers come with the link).
    if(LUMAREX_PCH_PROJECT AND kind STREQUAL "ui")
      target_link_libraries(lumarex_pch_${kind} PRIVATE lumarex_startup lumarex_engine)
    elseif(LUMAREX_PCH_PROJECT AND kind STREQUAL "test")
      target_link_libraries(lumarex_pch_${kind} PRIVATE lumarex_ui_test_support lumarex_test_main
        lumarex_test_service lumarex_engine_testing lumarex_core_testing)
    endif()
    target_precompile_headers(lumarex_pch_${kind} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${${kind}}>")
    # No time stamp in the header, so that ccache can cache it and what uses it.
    target_compile_options(lumarex_pch_${kind} PRIVATE ${LUMAREX_DWARF_FLAGS}
      "SHELL:-Xclang -fno-pch-timestamp")
  endforeach()
endfunction()

# lumarex_precompiled(TARGET [gtk|ui|test]): the target's C++ sources start
# from a shared precompiled header: "test" when asked, "program" for another
# executable, "gtk" or "ui" when asked, otherwise "base".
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
  elseif(ARGV1 STREQUAL "gtk" OR ARGV1 STREQUAL "ui")
    set(kind ${ARGV1})
  else()
    set(kind base)
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM lumarex_pch_${kind})
endfunction()
