# Helpers shared by every module: target naming, warnings, sanitizers, tests.

# Flags for our own code only (dependencies are found as imported targets and
# never see these).
add_library(vr_options INTERFACE)
target_include_directories(vr_options INTERFACE ${CMAKE_SOURCE_DIR})
target_compile_options(vr_options INTERFACE
  -Wall -Wextra
  # Results must not depend on whether the host fuses multiply-adds.
  -ffp-contract=off
  $<$<BOOL:${VR_WERROR}>:-Werror>)
if(VR_SANITIZE)
  target_compile_options(vr_options INTERFACE -fsanitize=${VR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined
    # The instrumentation misleads GCC's flow analysis (false reports inside
    # <regex> and in bounded loops): warned about, not fatal, in these builds.
    -Wno-error=maybe-uninitialized -Wno-error=stringop-overflow)
  target_link_options(vr_options INTERFACE -fsanitize=${VR_SANITIZE})
  target_compile_definitions(vr_options INTERFACE VR_SANITIZED=1)
endif()
find_package(Threads REQUIRED)
target_link_libraries(vr_options INTERFACE Threads::Threads)

# Target name of a folder: its path from the root with '/' turned into '_'
# (sarnix/cpu -> sarnix_cpu, Runtime/Allocator -> Runtime_Allocator).
function(vr_folder_target out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" name "${rel}")
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# vr_add_tree(root): adds every folder under root that has a CMakeLists.txt.
function(vr_add_tree root)
  if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${root})
    return()
  endif()
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${root}/CMakeLists.txt)
  list(SORT lists)
  foreach(l IN LISTS lists)
    get_filename_component(dir ${l} DIRECTORY)
    add_subdirectory(${dir})
  endforeach()
endfunction()

# vr_library([NAME n] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...])
# The library of the current folder, named after it unless NAME is given.
function(vr_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  if(A_NAME)
    set(name ${A_NAME})
  else()
    vr_folder_target(name)
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC vr_options ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# vr_executable(name SOURCES ... [DEPS ...])
function(vr_executable name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE vr_options ${A_DEPS})
endfunction()

# Test and benchmark programs are most of the build's compiling, so they are
# made cheaper to build than the product:
# - test code is compiled without optimisation (the libraries it tests keep
#   the build type's level): less than half the compile time of -O3 for
#   test bodies that run once, and none of the optimiser's flow warnings
#   (at -O1 GCC 12 reports overflows in std::string moves and uninitialised
#   members that are not there);
# - one precompiled header for all tests (the test framework and the
#   standard library), built once by a host program and reused by every
#   test program whose flags match the host's;
# - they link with lld where the toolchain has it.
# scripts/compile-times shows what the build spends its time on.
option(VR_PRECOMPILED_HEADERS "Share one precompiled header across test programs" ON)
option(VR_UNITY_TESTS "Compile each test program's sources in batches (unity build)" ON)
set(VR_UNITY_BATCH 8 CACHE STRING "Test sources per unity batch")
set(VR_TEST_OPTIMIZE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O0>)
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VR_HAVE_LLD)

# The flags every test program compiles with; the precompiled header's host
# takes the same, or GCC would refuse the header.
function(vr_test_flags name)
  # In a unity batch every test file but the first reads to GCC as a header,
  # whose anonymous-namespace fixtures it would report.
  target_compile_options(${name} PRIVATE ${VR_TEST_OPTIMIZE} -Wno-subobject-linkage)
  target_compile_definitions(${name} PRIVATE
    VR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VR_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VR_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/../shared/testdata")
endfunction()

function(vr_fast_link name)
  if(VR_HAVE_LLD)
    target_link_options(${name} PRIVATE -fuse-ld=lld)
  endif()
endfunction()

# vr_precompiled_header_hosts(): the tests' host program; called once the
# test framework is found.
function(vr_precompiled_header_hosts)
  if(NOT VR_PRECOMPILED_HEADERS)
    return()
  endif()
  set(std <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <random> <string> <thread> <vector>)
  add_executable(vr_test_pch EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/PrecompiledHost.cpp)
  target_link_libraries(vr_test_pch PRIVATE vr_options GTest::gtest GTest::gmock)
  vr_test_flags(vr_test_pch)
  target_precompile_headers(vr_test_pch PRIVATE <gtest/gtest.h> ${std})
endfunction()

# A program whose dependencies add macros the host lacks (SDL's _REENTRANT)
# cannot use the header; GCC then quietly reads the headers themselves.
function(vr_reuse_precompiled_header name host)
  if(TARGET ${host})
    target_precompile_headers(${name} REUSE_FROM ${host})
    set_target_properties(${name} PROPERTIES PCH_WARN_INVALID OFF)
  endif()
endfunction()

# Test files of one program compiled as one unit: the headers they share are read,
# and the inline code they share is generated, once per batch instead of once per
# file (at -O0 that generated code is most of a test file's cost).
function(vr_unity name)
  if(VR_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VR_UNITY_BATCH})
  endif()
endfunction()

# vr_test(name SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT s] [NO_MAIN])
# A GoogleTest program registered with CTest as one test.
function(vr_test name)
  cmake_parse_arguments(A "NO_MAIN" "TIMEOUT" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_NO_MAIN)
    set(main GTest::gtest)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE vr_options ${A_DEPS} ${main} GTest::gmock)
  vr_test_flags(${name})
  vr_reuse_precompiled_header(${name} vr_test_pch)
  vr_unity(${name})
  vr_fast_link(${name})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  get_property(deferred DIRECTORY PROPERTY VR_TEST_HOMES_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY VR_TEST_HOMES_DEFERRED ON)
    cmake_language(DEFER CALL vr_isolate_test_homes)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()

# vr_benchmark(name SOURCES ... [DEPS ...]): built, never run by the test suite.
# A call's files compile into the object library `name` (its folder may still
# set definitions, include folders and dependencies on it); the calls of one
# module (bench/<root>/<Module>/..., or bench/<folder> directly under bench/)
# link into one program, build/bench/<root>/<Module>/benchmarks_<root>_<Module>
# (a call that replaces operator new: build/bench/<its folder>/benchmarks_<name>):
# one link per module instead of one per file, each a link against most of the
# engine.
function(vr_benchmark name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} OBJECT ${A_SOURCES})
  # PUBLIC: the module's program links what its files need.
  target_link_libraries(${name} PUBLIC vr_options ${A_DEPS} benchmark::benchmark)
  # No shared header here: built at -O3 over it, GCC 12 reports false
  # array-bounds faults inside std::string that -Werror turns into errors.
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR}/bench ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" ";" parts "${rel}")
  list(LENGTH parts depth)
  if(depth GREATER 2)
    list(SUBLIST parts 0 2 parts)
  endif()
  list(JOIN parts "/" module)
  string(REPLACE "/" "_" key "${module}")
  # A file that replaces the global operator new (tests/support/CountingNew.h
  # does) cannot share a program with another that does: such a call keeps a
  # program of its own.
  foreach(source IN LISTS A_SOURCES)
    get_filename_component(path ${source} ABSOLUTE)
    if(EXISTS ${path})
      file(STRINGS ${path} replacing REGEX "CountingNew\\.h|operator new\\(")
      if(replacing)
        set(module ${rel})
        set(key ${name})
      endif()
    endif()
  endforeach()
  get_property(modules GLOBAL PROPERTY VR_BENCHMARK_MODULES)
  if(NOT modules)
    # Once every folder has been read, from the top folder.
    cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vr_benchmark_programs)
  endif()
  if(NOT key IN_LIST modules)
    set_property(GLOBAL APPEND PROPERTY VR_BENCHMARK_MODULES ${key})
    set_property(GLOBAL PROPERTY VR_BENCHMARK_FOLDER_${key} ${module})
  endif()
  set_property(GLOBAL APPEND PROPERTY VR_BENCHMARK_PARTS_${key} ${name})
endfunction()

# One program per benchmark module, of its calls' object libraries.
function(vr_benchmark_programs)
  get_property(modules GLOBAL PROPERTY VR_BENCHMARK_MODULES)
  foreach(key IN LISTS modules)
    get_property(folder GLOBAL PROPERTY VR_BENCHMARK_FOLDER_${key})
    get_property(parts GLOBAL PROPERTY VR_BENCHMARK_PARTS_${key})
    set(program benchmarks_${key})
    add_executable(${program})
    target_link_libraries(${program} PRIVATE ${parts} benchmark::benchmark_main)
    set_target_properties(${program} PROPERTIES LINKER_LANGUAGE CXX RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench/${folder})
    vr_fast_link(${program})
  endforeach()
endfunction()

# vr_isolate_test_homes(): run at the end of every folder that has a vr_test,
# gives each of the folder's tests its own XDG data and configuration folders
# under build/test-homes/<test>: parallel tests never share the player's user
# data or preferences, and no test reads or writes the user's. (The cache
# folder stays the user's: the GL driver keeps its shader cache there.) Tests
# that set these variables themselves still can.
function(vr_isolate_test_homes)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    set(home ${CMAKE_BINARY_DIR}/test-homes/${test})
    file(MAKE_DIRECTORY ${home}/data ${home}/config)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "XDG_DATA_HOME=set:${home}/data" "XDG_CONFIG_HOME=set:${home}/config")
  endforeach()
endfunction()

# vr_player_resources(program): a player program built for the tests looks for
# the built-in resources in Data/ beside itself; this copies them there. The
# programs of one output folder share one copy.
function(vr_player_resources program)
  get_target_property(folder ${program} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    set(folder ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  string(MD5 key "${folder}")
  set(copy vr_player_resources_${key})
  if(NOT TARGET ${copy})
    set(out "${folder}/Data/voror default resources")
    add_custom_command(
      OUTPUT "${out}"
      COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/Data
      COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_BINARY_DIR}/data/voror default resources" "${out}"
      DEPENDS builtin_resources "${CMAKE_BINARY_DIR}/data/voror default resources"
      COMMENT "Built-in resources for the players in ${folder}")
    add_custom_target(${copy} DEPENDS "${out}")
  endif()
  add_dependencies(${program} ${copy})
endfunction()
