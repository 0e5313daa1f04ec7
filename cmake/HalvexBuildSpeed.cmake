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

# halvex_file_scope_names(<file> <variable>)
# The names a source or header declares at file scope: what it defines there
# (types, aliases, functions, variables, macros) starts in the first column, as
# the format puts it. An alias is given as "name=type", a printer of a type as
# "PrintTo=type" (one overload per type may stand beside another).
function(halvex_file_scope_names source variable)
  file(STRINGS ${source} lines REGEX "^[A-Za-z_#]")
  set(names "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^(namespace|using +namespace|TEST|template|return|static_assert|extern|Q_|friend)"
        OR line MATCHES "^(struct|class) +[A-Za-z_][A-Za-z0-9_]*;")
      continue()
    elseif(line MATCHES "^(struct|class|union|enum +class|enum +struct|enum) +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_2})
    elseif(line MATCHES "^using +([A-Za-z_][A-Za-z0-9_]*) *= *([^;]*)")
      string(REPLACE " " "" target "${CMAKE_MATCH_2}")
      list(APPEND names "${CMAKE_MATCH_1}=${target}")
    elseif(line MATCHES "^# *define +([A-Za-z_][A-Za-z0-9_]*)")
      list(APPEND names ${CMAKE_MATCH_1})
    elseif(line MATCHES "^void PrintTo\\(([^,]*),")
      string(REPLACE " " "" type "${CMAKE_MATCH_1}")
      list(APPEND names "PrintTo=${type}")
    elseif(line MATCHES "^[A-Za-z_][^(=]*[ *&]([A-Za-z_][A-Za-z0-9_]*) *([(={[;]|$)")
      if(NOT CMAKE_MATCH_1 STREQUAL "operator")
        list(APPEND names ${CMAKE_MATCH_1})
      endif()
    endif()
  endforeach()
  set(${variable} "${names}" PARENT_SCOPE)
endfunction()

# halvex_unity_names(<test source> <own variable> <included variable>)
# The names a test declares at file scope, and those that the project's headers
# it includes declare. Two tests are compiled in one unit only when neither
# declares a name the other declares or includes: a test's helper may not meet
# another test's helper of that name, nor a header's function that the other
# test brings in (with its using-directive the two would be ambiguous). Headers
# already stand beside one another in the program. A name seen twice only costs
# a unit more, never a failed build.
function(halvex_unity_names source own included)
  halvex_file_scope_names(${source} names)
  set(from_headers "")
  cmake_path(GET source PARENT_PATH folder)
  file(STRINGS ${source} includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" header "${line}")
    foreach(root ${folder} ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
      if(EXISTS ${root}/${header})
        string(MAKE_C_IDENTIFIER "${root}/${header}" key)
        get_property(known GLOBAL PROPERTY HALVEX_NAMES_KNOWN_${key} SET)
        if(NOT known)
          halvex_file_scope_names(${root}/${header} declared)
          list(TRANSFORM declared REPLACE "=.*" "")
          set_property(GLOBAL PROPERTY HALVEX_NAMES_KNOWN_${key} TRUE)
          set_property(GLOBAL PROPERTY HALVEX_NAMES_${key} "${declared}")
        endif()
        get_property(declared GLOBAL PROPERTY HALVEX_NAMES_${key})
        list(APPEND from_headers ${declared})
        break()
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(REMOVE_DUPLICATES from_headers)
  set(${own} "${names}" PARENT_SCOPE)
  set(${included} "${from_headers}" PARENT_SCOPE)
endfunction()

# halvex_speed_up_tests(<target> [PRECOMPILED <headers>...])
# Precompiles the headers nearly every test includes, and those given, for one
# test program. With HALVEX_UNITY_TESTS its tests (*Test.cpp) are compiled up to
# ten to a unit: a test joins the first unit that has room and declares none of
# its file-scope names (halvex_unity_names), so a new test changes one unit.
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
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "Test\\.cpp$")
      continue()
    endif()
    set(key ${target})
    if(NOT DEFINED units_${key})
      set(units_${key} 0)
    endif()
    halvex_unity_names(${source} names included)
    set(chosen "")
    set(unit 0)
    while(chosen STREQUAL "" AND unit LESS units_${key})
      list(LENGTH members_${key}_${unit} size)
      set(fits TRUE)
      if(size GREATER_EQUAL 10)
        set(fits FALSE)
      endif()
      # An alias of the same type or a printer of another type may stand twice.
      foreach(name IN LISTS names)
        string(REGEX REPLACE "=.*" "" base "${name}")
        if(base IN_LIST included_${key}_${unit}
            OR (base IN_LIST bases_${key}_${unit} AND (name STREQUAL base OR NOT name IN_LIST names_${key}_${unit})))
          set(fits FALSE)
        endif()
      endforeach()
      foreach(name IN LISTS included)
        if(name IN_LIST bases_${key}_${unit})
          set(fits FALSE)
        endif()
      endforeach()
      if(fits)
        set(chosen ${unit})
      endif()
      math(EXPR unit "${unit} + 1")
    endwhile()
    if(chosen STREQUAL "")
      set(chosen ${units_${key}})
      math(EXPR units_${key} "${units_${key}} + 1")
    endif()
    list(APPEND members_${key}_${chosen} ${source})
    list(APPEND names_${key}_${chosen} ${names})
    list(APPEND included_${key}_${chosen} ${included})
    foreach(name IN LISTS names)
      string(REGEX REPLACE "=.*" "" base "${name}")
      list(APPEND bases_${key}_${chosen} ${base})
    endforeach()
    set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP "${key}_${chosen}")
  endforeach()
  # GCC takes a test fixture in an anonymous namespace for one declared in a
  # header once its source is included into a unit.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()
