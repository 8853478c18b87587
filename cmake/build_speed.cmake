# Compile and link speed: linker choice, debug information, precompiled
# headers and unity builds. Everything here applies to every target by
# itself, so that new areas, tests and tools need nothing extra.

include(CheckLinkerFlag)

# The fastest linker that works here: mold, then lld, then the compiler's own.
set(MORVI_LINKER "auto" CACHE STRING "Linker: auto, mold, lld or default")
set_property(CACHE MORVI_LINKER PROPERTY STRINGS auto mold lld default)
set(_morvi_ld "")
if(MORVI_LINKER STREQUAL "auto")
  foreach(ld mold lld)
    check_linker_flag(CXX "-fuse-ld=${ld}" MORVI_HAVE_LD_${ld})
    if(MORVI_HAVE_LD_${ld})
      set(_morvi_ld ${ld})
      break()
    endif()
  endforeach()
elseif(NOT MORVI_LINKER STREQUAL "default")
  set(_morvi_ld ${MORVI_LINKER})
endif()
if(_morvi_ld)
  add_link_options(-fuse-ld=${_morvi_ld})
  message(STATUS "Linker: ${_morvi_ld}")
endif()

# The sanitizer build keeps line tables only: enough for the reports' stack
# traces, and far less to write and link than full debug information.
set(MORVI_TEST_DEBUG_INFO "-g1" CACHE STRING
    "Debug-information flag of the sanitizer build (-g for full information)")
if(MORVI_SANITIZE AND MORVI_TEST_DEBUG_INFO)
  add_compile_options($<$<CONFIG:Debug>:${MORVI_TEST_DEBUG_INFO}>)
endif()

# Qt's test module puts each target's absolute source and build folders into
# its units' flags (QT_TESTCASE_SOURCEDIR and _BUILDDIR, read only by
# QFINDTESTDATA and QTEST_MAIN, which no test here uses). With them, ccache
# would miss every such unit in a clone in another folder.
if(TARGET Qt6::Test)
  get_target_property(_morvi_test_defs Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER _morvi_test_defs EXCLUDE REGEX "^QT_TESTCASE_(SOURCE|BUILD)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${_morvi_test_defs}")
endif()

option(MORVI_PCH "Precompile the shared header set once and reuse it in every target" ON)

# clang: a unit names the header with the driver's own -include, which finds
# the compiled set beside it. CMake's form passes the path through -Xclang,
# where ccache leaves it absolute, so no unit would hit in another clone.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(CMAKE_CXX_COMPILE_OPTIONS_USE_PCH -include <PCH_HEADER>)
endif()

# The headers nearly every unit pulls in. Angle-bracket names only, so that the
# generated header has no paths of this checkout (ccache hits across clones).
# Kept to what most units use: a larger set costs every unit more to load than
# it saves the few that need the rest.
set(MORVI_PCH_HEADERS
  <algorithm> <array> <chrono> <cmath> <coroutine> <cstdint> <cstring> <deque>
  <exception> <functional> <limits> <map> <memory> <optional> <set> <stdexcept>
  <string> <string_view> <type_traits> <unordered_map> <utility> <variant> <vector>
  <QtCore/QByteArray> <QtCore/QDebug> <QtCore/QHash> <QtCore/QList> <QtCore/QMap>
  <QtCore/QObject> <QtCore/QPointer> <QtCore/QString> <QtCore/QStringList>
  <QtCore/QTimer> <QtCore/QVariant>
  <QtWidgets/QWidget>
  <qcoro/qcorotask.h> <qcoro/qcorotimer.h>
  <nlohmann/json.hpp>)
# Test programs add the test framework.
set(MORVI_PCH_TEST_HEADERS <gmock/gmock.h> <gtest/gtest.h>)
set(MORVI_PCH_LIBS Qt6::Widgets QCoro6::Core nlohmann_json::nlohmann_json)

# Holders of the compiled header sets: static libraries that take only the
# include paths and the -fPIC of the libraries, not their QT_*_LIB macros. GCC
# refuses a compiled header in a unit that lacks a macro defined when it was
# compiled, so a holder defines no more than every unit does.
function(_morvi_pch_holder name)
  set(src ${CMAKE_BINARY_DIR}/morvi_pch/${name}.cpp)
  if(NOT EXISTS ${src})
    file(WRITE ${src} "// Holds the compiled header set.\n")
  endif()
  add_library(${name} STATIC ${src})
  set_target_properties(${name} PROPERTIES AUTOMOC OFF MORVI_NO_PCH ON)
  target_include_directories(${name} SYSTEM PRIVATE ${_morvi_pch_includes})
  target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:Qt6::Core,INTERFACE_COMPILE_OPTIONS>)
  target_compile_definitions(${name} PRIVATE $<$<NOT:$<CONFIG:Debug>>:QT_NO_DEBUG>)
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_precompile_headers(${name} PRIVATE ${MORVI_PCH_HEADERS})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # Without it, clang writes the time into the compiled set and ccache
    # cannot reuse it.
    target_compile_options(${name} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
    # The set holds the build folder's path; ccache hashes a sum of what it
    # is made of instead (see the script), so units hit in other clones too.
    set(launcher ${PROJECT_SOURCE_DIR}/cmake/pch_sum.sh ${CMAKE_CXX_COMPILER_LAUNCHER})
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER "${launcher}")
  endif()
endfunction()

# Every target below DIR, recursively.
function(_morvi_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subs)
    _morvi_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Gives every C++ target of the tree the shared compiled headers. Called once,
# after all targets exist. A target opts out with the property MORVI_NO_PCH.
function(morvi_use_precompiled_headers)
  if(NOT MORVI_PCH)
    return()
  endif()
  # Where the shared headers live; also given to every unit, so that one that
  # cannot use the compiled form still compiles (GCC warns and reads the text).
  set(_morvi_pch_includes "")
  foreach(lib IN LISTS MORVI_PCH_LIBS)
    list(APPEND _morvi_pch_includes "$<TARGET_PROPERTY:${lib},INTERFACE_INCLUDE_DIRECTORIES>")
  endforeach()
  _morvi_pch_holder(morvi_pch)
  # The test framework's own macro (GTEST_HAS_PTHREAD) comes with its targets.
  if(TARGET GTest::gtest)
    _morvi_pch_holder(morvi_pch_test GTest::gmock GTest::gtest)
    target_precompile_headers(morvi_pch_test PRIVATE ${MORVI_PCH_TEST_HEADERS})
  endif()

  # avahi's pkg-config flags carry -D_REENTRANT, which glibc no longer needs
  # (g++ defines _GNU_SOURCE) and which would make the compiled set unusable.
  if(TARGET PkgConfig::AVAHI)
    get_target_property(opts PkgConfig::AVAHI INTERFACE_COMPILE_OPTIONS)
    if(opts)
      list(REMOVE_ITEM opts -D_REENTRANT)
      set_target_properties(PkgConfig::AVAHI PROPERTIES INTERFACE_COMPILE_OPTIONS "${opts}")
    endif()
  endif()

  _morvi_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(skip ${t} MORVI_NO_PCH)
    get_target_property(imported ${t} IMPORTED)
    if(skip OR imported OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(srcs ${t} SOURCES)
    set(cxx FALSE)
    set(other FALSE)
    foreach(s IN LISTS srcs)
      if(s MATCHES "\\.(cpp|cc|cxx)$")
        set(cxx TRUE)
      elseif(s MATCHES "\\.(c|m|mm|S|s)$")
        set(other TRUE)
      endif()
    endforeach()
    # Units of other languages would need a compiled set of their own.
    if(NOT cxx OR other)
      continue()
    endif()
    get_target_property(libs ${t} LINK_LIBRARIES)
    if(TARGET morvi_pch_test AND type STREQUAL "EXECUTABLE" AND libs MATCHES "GTest::|gtest|gmock|morvi_test_support")
      set(holder morvi_pch_test)
    else()
      set(holder morvi_pch)
    endif()
    target_precompile_headers(${t} REUSE_FROM ${holder})
    target_include_directories(${t} SYSTEM PRIVATE ${_morvi_pch_includes})
    # Most targets' moc collection is empty, and loading the compiled set
    # costs seconds even for an empty unit.
    get_target_property(automoc ${t} AUTOMOC)
    if(automoc)
      get_target_property(bdir ${t} BINARY_DIR)
      get_target_property(autogen_dir ${t} AUTOGEN_BUILD_DIR)
      if(NOT autogen_dir)
        set(autogen_dir ${bdir}/${t}_autogen)
      endif()
      set_source_files_properties(${autogen_dir}/mocs_compilation.cpp TARGET_DIRECTORY ${t}
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
  endforeach()
endfunction()

# Unity builds: every target compiles its sources in batches. Most of a unit's
# cost is instantiating and emitting the same templates (Qt containers,
# coroutine frames, json, the sanitizers' checks) that its neighbours emit
# again; a batch does that once. CMake's own UNITY_BUILD writes absolute paths
# into the batch files, so a clone in another folder would miss ccache; these
# batches include each source by its path inside the tree instead.
# Batches are large: each unit pays seconds to load the compiled headers and
# emits the shared templates again, so a target is best one unit.
option(MORVI_UNITY "Compile each target's sources in batches" ON)
set(MORVI_UNITY_BATCH 32 CACHE STRING "Sources per batch of a unity build")
# Targets whose files clash when compiled together (file-local names or
# macros). A target may also set the property MORVI_NO_UNITY.
set(MORVI_NO_UNITY_TARGETS "" CACHE STRING "Targets compiled one source at a time")

# The folder of a target's generated moc sources.
function(_morvi_autogen_dir t out)
  get_target_property(dir ${t} AUTOGEN_BUILD_DIR)
  if(NOT dir)
    get_target_property(bdir ${t} BINARY_DIR)
    set(dir ${bdir}/${t}_autogen)
  endif()
  set(${out} ${dir} PARENT_SCOPE)
endfunction()

function(_morvi_unity_target t)
  get_target_property(srcs ${t} SOURCES)
  get_target_property(tdir ${t} SOURCE_DIR)
  get_target_property(bdir ${t} BINARY_DIR)
  set(kept "")
  set(batched "")
  foreach(s IN LISTS srcs)
    if(s MATCHES "\\$<" OR NOT s MATCHES "\\.(cpp|cc|cxx)$")
      list(APPEND kept ${s})
      continue()
    endif()
    get_filename_component(abs ${s} ABSOLUTE BASE_DIR ${tdir})
    string(FIND "${abs}" "${CMAKE_BINARY_DIR}/" in_build)
    string(FIND "${abs}" "${PROJECT_SOURCE_DIR}/" in_tree)
    if(NOT in_build EQUAL -1 OR NOT in_tree EQUAL 0)
      list(APPEND kept ${s})
      continue()
    endif()
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${abs})
    list(APPEND batched \"${rel}\")
    # AUTOMOC finds a source's header by its name; keep that header in view.
    get_filename_component(dir ${abs} DIRECTORY)
    get_filename_component(base ${abs} NAME_WE)
    foreach(ext h hpp)
      if(EXISTS ${dir}/${base}.${ext})
        list(APPEND kept ${dir}/${base}.${ext})
      endif()
    endforeach()
  endforeach()
  list(LENGTH batched count)
  if(count LESS 1)
    return()
  endif()
  # The moc collection joins the last batch: on its own it would parse Qt's
  # headers without the compiled set, for a few small classes. Its path is
  # taken inside the build folder, which ccache sees relative to the checkout.
  get_target_property(automoc ${t} AUTOMOC)
  if(automoc)
    _morvi_autogen_dir(${t} autogen_dir)
    file(RELATIVE_PATH moc_rel ${CMAKE_BINARY_DIR} ${autogen_dir}/mocs_compilation.cpp)
    list(APPEND batched \"${moc_rel}\")
    set_source_files_properties(${autogen_dir}/mocs_compilation.cpp TARGET_DIRECTORY ${t}
      PROPERTIES HEADER_FILE_ONLY ON)
    target_include_directories(${t} PRIVATE ${CMAKE_BINARY_DIR})
  elseif(count LESS 2)
    return()
  endif()
  set(index 0)
  set(content "")
  set(in_batch 0)
  set(unity_files "")
  foreach(inc IN LISTS batched)
    string(APPEND content "#include ${inc}\n")
    math(EXPR in_batch "${in_batch} + 1")
    if(in_batch EQUAL MORVI_UNITY_BATCH)
      set(f ${bdir}/morvi_unity/${t}_${index}.cpp)
      file(CONFIGURE OUTPUT ${f} CONTENT "${content}" @ONLY)
      list(APPEND unity_files ${f})
      math(EXPR index "${index} + 1")
      set(content "")
      set(in_batch 0)
    endif()
  endforeach()
  if(in_batch GREATER 0)
    set(f ${bdir}/morvi_unity/${t}_${index}.cpp)
    file(CONFIGURE OUTPUT ${f} CONTENT "${content}" @ONLY)
    list(APPEND unity_files ${f})
  endif()
  list(REMOVE_DUPLICATES kept)
  set_property(TARGET ${t} PROPERTY SOURCES ${kept} ${unity_files})
  target_include_directories(${t} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()

function(morvi_use_unity_builds)
  if(NOT MORVI_UNITY)
    return()
  endif()
  _morvi_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    get_target_property(skip ${t} MORVI_NO_UNITY)
    get_target_property(imported ${t} IMPORTED)
    if(skip OR imported OR t IN_LIST MORVI_NO_UNITY_TARGETS
       OR NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    _morvi_unity_target(${t})
  endforeach()
endfunction()
