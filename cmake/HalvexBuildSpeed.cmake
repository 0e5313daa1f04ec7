# What makes the build faster without changing what it builds.

option(HALVEX_PRECOMPILED_HEADERS "Precompile the outside headers each layer and each test program shares" ON)
# A unit of several test sources parses the headers they share once; a change to
# one test then recompiles its whole unit, so this suits clean builds (CI).
option(HALVEX_UNITY_TESTS "Compile the test programs several sources per unit" OFF)

# gold (part of binutils) links the test programs and the application module in
# about half the time of the default linker; a developer's change to one source
# relinks several of them.
option(HALVEX_GOLD_LINKER "Link with gold where the compiler can" ON)
if(HALVEX_GOLD_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=gold HALVEX_LINKS_WITH_GOLD)
  if(HALVEX_LINKS_WITH_GOLD)
    add_link_options(-fuse-ld=gold)
  endif()
endif()

# ccache keeps units that use a precompiled header only when told what it may
# ignore, and, with GCC, only when the preprocessed text names the header.
set(HALVEX_PCH_OPTIONS "")
if(HALVEX_PRECOMPILED_HEADERS AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CMAKE_CXX_COMPILER_LAUNCHER})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(HALVEX_PCH_OPTIONS -fpch-preprocess)
  endif()
endif()

# The outside headers most sources of the core include, and those of the layers
# above, which stand on Qt's GUI.
set(HALVEX_CORE_PRECOMPILED <nlohmann/json.hpp> <QByteArray> <QDateTime> <QObject> <QString> <QStringList>
  <algorithm> <array> <chrono> <cstdint> <filesystem> <functional> <memory> <optional> <string> <string_view>
  <vector>)
set(HALVEX_GUI_PRECOMPILED <QColor> <QCoreApplication> <QGuiApplication> <QHBoxLayout> <QImage> <QLabel>
  <QMouseEvent> <QPainter> <QPainterPath> <QPointer> <QTimer> <QUrl> <QVBoxLayout> <QWidget>)

# halvex_precompile_layer(<library> <folder under src/>)
function(halvex_precompile_layer target folder)
  if(NOT HALVEX_PRECOMPILED_HEADERS)
    return()
  endif()
  if(folder STREQUAL "HalvexCore")
    target_precompile_headers(${target} PRIVATE ${HALVEX_CORE_PRECOMPILED})
  else()
    target_precompile_headers(${target} PRIVATE ${HALVEX_CORE_PRECOMPILED} ${HALVEX_GUI_PRECOMPILED})
  endif()
  target_compile_options(${target} PRIVATE ${HALVEX_PCH_OPTIONS})
endfunction()

# halvex_unity_alone(<target>)
# Keeps out of the target's units each source that would change the sources
# after it: one that includes an outside C library's headers, directly or
# through one of our headers (their macros and plain names would reach the
# rest of its unit), defines a macro, or includes a generated file (a .moc).
# CMake itself keeps out a source with options of its own.
function(halvex_unity_alone target)
  set(outside "<(gio|glib|gobject|libsecret|libecal|libedataserver|pocketsphinx|canberra|libav|libsw|X11|linux)")
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${folder} NORMALIZE OUTPUT_VARIABLE path)
    if(NOT path MATCHES "\\.cpp$" OR NOT EXISTS ${path})
      continue()
    endif()
    file(STRINGS ${path} lines REGEX "^#[ \t]*(include|define)")
    set(alone FALSE)
    foreach(line IN LISTS lines)
      if(line MATCHES "^#[ \t]*define|^#include ${outside}|^#include \"[^\"]*\\.moc\"")
        set(alone TRUE)
      elseif(line MATCHES "^#include \"(Halvex[^\"]*\\.h)\"")
        set(header ${PROJECT_SOURCE_DIR}/src/${CMAKE_MATCH_1})
        string(MAKE_C_IDENTIFIER "${CMAKE_MATCH_1}" key)
        get_property(known GLOBAL PROPERTY HALVEX_OUTSIDE_${key} SET)
        if(NOT known)
          set(found "")
          if(EXISTS ${header})
            file(STRINGS ${header} found REGEX "^#include ${outside}")
          endif()
          set_property(GLOBAL PROPERTY HALVEX_OUTSIDE_${key} "${found}")
        endif()
        get_property(found GLOBAL PROPERTY HALVEX_OUTSIDE_${key})
        if(found)
          set(alone TRUE)
        endif()
      endif()
    endforeach()
    if(alone)
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# halvex_unity(<target> <size>)
# Compiles the target's sources up to <size> to a unit, in the order they are
# listed (CMake's UNITY_BUILD). A later source of a unit sees what the earlier
# ones declared: names a source keeps to itself at file scope (in its anonymous
# namespace, static) must differ from those of the sources around it.
function(halvex_unity target size)
  halvex_unity_alone(${target})
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH UNITY_BUILD_BATCH_SIZE ${size})
  # GCC takes a class of a source that uses its anonymous namespace for one
  # declared in a header once the source is included into a unit; builds of
  # one object per source still warn of the real case.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# halvex_speed_up_tests(<target> [PRECOMPILED <headers>...])
# Precompiles the headers nearly every test includes, and those given, for one
# test program. With HALVEX_UNITY_TESTS it compiles at -O1 and up to ten of its
# sources to a unit (halvex_unity).
function(halvex_speed_up_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PRECOMPILED")
  if(HALVEX_PRECOMPILED_HEADERS)
    target_precompile_headers(${target} PRIVATE <gtest/gtest.h> ${HALVEX_CORE_PRECOMPILED} <QDir> <QFile>
      <QTemporaryDir> ${arg_PRECOMPILED})
    target_compile_options(${target} PRIVATE ${HALVEX_PCH_OPTIONS})
  endif()
  if(NOT HALVEX_UNITY_TESTS)
    return()
  endif()
  # The tests' own code is optimised less than the code it tests, which takes
  # half the time to compile; the libraries they test stay as the program has them.
  target_compile_options(${target} PRIVATE $<$<NOT:$<CONFIG:Debug>>:-O1>)
  halvex_unity(${target} 10)
endfunction()

# halvex_speed_up_benchmarks(<targets>...)
# The benchmark programs, one source each, share one precompiled header. None of
# them declares a QObject of its own, so they skip moc.
function(halvex_speed_up_benchmarks first)
  set_target_properties(${first} ${ARGN} PROPERTIES AUTOMOC OFF)
  if(NOT HALVEX_PRECOMPILED_HEADERS)
    return()
  endif()
  target_precompile_headers(${first} PRIVATE <benchmark/benchmark.h> ${HALVEX_CORE_PRECOMPILED}
    ${HALVEX_GUI_PRECOMPILED})
  foreach(target ${first} ${ARGN})
    if(NOT target STREQUAL first)
      target_precompile_headers(${target} REUSE_FROM ${first})
    endif()
    target_compile_options(${target} PRIVATE ${HALVEX_PCH_OPTIONS})
  endforeach()
endfunction()

# A unit of several sources of a layer shares the template code and project
# headers they have in common; CI turns it on, while a developer's change to one
# source keeps recompiling one source.
option(HALVEX_UNITY_LIBRARIES "Compile the layer libraries several sources per unit" OFF)

# halvex_unity_group(<targets>...)
# Compiles the sources of each library up to eight to a unit (halvex_unity).
function(halvex_unity_group)
  foreach(target IN LISTS ARGN)
    halvex_unity(${target} 8)
  endforeach()
endfunction()
