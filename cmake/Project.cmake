# Helpers shared by every module: target naming, warnings, sanitizers, tests.

# Flags for our own code only (dependencies are found as imported targets and
# never see these).
add_library(vr_options INTERFACE)
target_include_directories(vr_options INTERFACE ${CMAKE_SOURCE_DIR})
target_compile_options(vr_options INTERFACE
  -Wall -Wextra
  # Results must not depend on whether the host fuses multiply-adds.
  -ffp-contract=off
  # A clang precompiled header otherwise records when it was made, and every
  # file reading it misses the compiler cache in a new build folder.
  $<$<CXX_COMPILER_ID:Clang>:SHELL:-Xclang -fno-pch-timestamp>
  $<$<BOOL:${VR_WERROR}>:-Werror>)
if(VR_SANITIZE)
  # Clang leaves the code in the ignore list alone; g++ has no such list, and
  # the one check the list holds back (an offset added to a null pointer)
  # stays off there instead. The sanitizer runs use clang (docs/testing.md).
  target_compile_options(vr_options INTERFACE -fsanitize=${VR_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined
    $<$<CXX_COMPILER_ID:Clang>:-fsanitize-ignorelist=${CMAKE_SOURCE_DIR}/cmake/SanitizerIgnore.txt>)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND VR_SANITIZE MATCHES "undefined")
    target_compile_options(vr_options INTERFACE -fno-sanitize=pointer-overflow)
  endif()
  target_link_options(vr_options INTERFACE -fsanitize=${VR_SANITIZE})
  target_compile_definitions(vr_options INTERFACE VR_SANITIZED=1)
endif()
# Every test program links whole module libraries and calls a sliver of them;
# dropping the unreached functions keeps the build folder (hundreds of
# programs) a fraction of its size, and the links write less.
option(VR_LEAN_LINK "Drop unreached functions and data from our programs" ON)
if(VR_LEAN_LINK)
  target_compile_options(vr_options INTERFACE -ffunction-sections -fdata-sections)
  target_link_options(vr_options INTERFACE -Wl,--gc-sections)
endif()
# The libraries' debug information is the reach check's (VR_REACH_INFORMATION).
target_link_options(vr_options INTERFACE $<$<CONFIG:Release,MinSizeRel>:-Wl,--strip-debug>)
find_package(Threads REQUIRED)
target_link_libraries(vr_options INTERFACE Threads::Threads)
# The lock-free containers and the job groups change 16-byte values with one
# compare-and-swap, inline where the processor has it.
set(VR_CAS16_OPTIONS "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64")
  set(VR_CAS16_OPTIONS -mcx16)
endif()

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

# The settings for the test programs' batches (below) were once named
# VR_UNITY_*: a build folder or command line that still gives an old name gets
# its value under the new one, and a warning.
function(vr_renamed_setting old new type)
  if(DEFINED ${old})
    message(DEPRECATION "${old} is now ${new}; give ${new} instead.")
    set(${new} "${${old}}" CACHE ${type} "Given as ${old}" FORCE)
    unset(${old} CACHE)
  endif()
endfunction()
vr_renamed_setting(VR_UNITY_TESTS VR_BATCH_TESTS BOOL)
vr_renamed_setting(VR_UNITY_BATCH VR_BATCH_TEST_SIZE STRING)
# Every file of a batch but the first reads to GCC as a header, whose types
# built on file-local ones it would report; other compilers have no such report.
set(VR_BATCH_WARNINGS $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)

# The product's libraries may compile their files in batches, as the test
# programs do: the headers a batch's files share are read, and the inline code
# they share optimised, once per batch (the player's targets 17 % less
# processor time, once the files that may not share a batch are apart). Off: a
# batch's object is linked whole wherever one of its files is needed, and what
# its files refer to pulls in more objects, so a program that links part of a
# library links more of it, and more of the classes that register themselves
# as a program starts (docs/testing.md). scripts/check-compile compiles every
# file alone either way.
option(VR_BATCH_PRODUCT "Compile the libraries' sources in batches" OFF)
set(VR_BATCH_PRODUCT_SIZE 16 CACHE STRING "Library sources per batch, at most")
# The system's own interpreter: one a user put first on the path may start slowly.
find_program(VR_PYTHON python3 HINTS /usr/bin REQUIRED)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/cmake/batch-groups.py)

# The reach check (tools/reach-check) reads from each object of a library
# which file defines each function and what the optimiser inlined into what
# (in batches an object holds several files' functions, inlined across them),
# instead of compiling files again unoptimised. So the libraries carry line
# tables and function descriptions (-g1), with an entry for every inlined
# call, even one whose code merged into its caller's (-gstatement-frontiers):
# the same code, for a few percent more compile time. Every program drops them
# when it links (vr_options), and so carries no debug information, as before.
set(VR_REACH_INFORMATION $<$<CONFIG:Release,MinSizeRel>:-g1> $<$<CONFIG:Release,MinSizeRel>:-gstatement-frontiers>)

# vr_library([NAME n] SOURCES ... [DEPS ...] [PRIVATE_DEPS ...] [OPTIONS ...])
# The library of the current folder, named after it unless NAME is given;
# OPTIONS are compile options of its own.
function(vr_library)
  cmake_parse_arguments(A "" "NAME" "SOURCES;DEPS;PRIVATE_DEPS;OPTIONS" ${ARGN})
  if(A_NAME)
    set(name ${A_NAME})
  else()
    vr_folder_target(name)
  endif()
  add_library(${name} STATIC ${A_SOURCES})
  target_link_libraries(${name} PUBLIC vr_options ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
  target_compile_options(${name} PRIVATE ${A_OPTIONS})
  set_target_properties(${name} PROPERTIES VR_OWN_OPTIONS "${A_OPTIONS}")
  target_compile_options(${name} PRIVATE ${VR_REACH_INFORMATION})
  vr_library_precompiled_header(${name} ${A_SOURCES})
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  # The tests' own libraries (kits, doubles) compile as their files are.
  if(VR_BATCH_PRODUCT AND NOT folder MATCHES "^(tests|bench)(/|$)")
    # Once the folder has given its files their own settings.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL vr_batch_product [[${name}]])")
  endif()
endfunction()

# vr_batch_product(name): library name's C++ files in batches of at most
# VR_BATCH_PRODUCT_SIZE, as cmake/batch-groups.py sorts them (files whose own
# names would meet in one batch go to different ones). A file with settings of
# its own (options, definitions, include folders, no precompiled header, or
# SKIP_UNITY_BUILD_INCLUSION with the reason beside it) compiles alone.
function(vr_batch_product name)
  get_target_property(sources ${name} SOURCES)
  get_target_property(dir ${name} SOURCE_DIR)
  set(candidates "")
  set(others "")
  foreach(source IN LISTS sources)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${dir})
    set(own OFF)
    foreach(property SKIP_UNITY_BUILD_INCLUSION SKIP_PRECOMPILE_HEADERS COMPILE_OPTIONS COMPILE_DEFINITIONS
        COMPILE_FLAGS INCLUDE_DIRECTORIES GENERATED)
      get_source_file_property(value ${path} ${property})
      if(value)
        set(own ON)
      endif()
    endforeach()
    if(own OR NOT path MATCHES "\\.(cpp|cc|cxx)$" OR NOT EXISTS ${path})
      list(APPEND others ${source})
    else()
      list(APPEND candidates ${path})
    endif()
  endforeach()
  list(LENGTH candidates count)
  if(count LESS 2)
    return()
  endif()
  execute_process(COMMAND ${VR_PYTHON} ${CMAKE_SOURCE_DIR}/cmake/batch-groups.py ${VR_BATCH_PRODUCT_SIZE} ${candidates}
    OUTPUT_VARIABLE out RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake/batch-groups.py could not sort the files of ${name}")
  endif()
  string(REGEX REPLACE "\n$" "" out "${out}")
  string(REPLACE "\n" ";" lines "${out}")
  set(ordered "")
  foreach(line IN LISTS lines)
    string(REPLACE "\t" ";" fields "${line}")
    list(GET fields 0 batch)
    list(GET fields 1 path)
    list(APPEND ordered ${path})
    if(NOT batch STREQUAL "-")
      list(APPEND files_${batch} ${path})
      list(APPEND batches ${batch})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES batches)
  foreach(batch IN LISTS batches)
    list(LENGTH files_${batch} size)
    # A batch of one is only a file with a wrapper.
    if(size GREATER 1)
      set_source_files_properties(${files_${batch}} PROPERTIES UNITY_GROUP ${name}_${batch})
    endif()
  endforeach()
  # A batch's files compile in the order of the target's sources.
  set_property(TARGET ${name} PROPERTY SOURCES ${ordered} ${others})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  target_compile_options(${name} PRIVATE ${VR_BATCH_WARNINGS})
endfunction()

# Most of a large module's files include the same few headers (the module's own
# and the script runtime's), and at -O3 reading them is a large share of each
# file's compile time. Precompiling them costs about what a dozen files then
# save, so a library of at least VR_PCH_MIN_SOURCES C++ files precompiles the
# headers that at least VR_PCH_SHARE percent of its files include directly
# (standard headers and the project's own, no dependency's bracketed headers:
# those may need macros of their own); the others share one (below). A file
# the header does not suit (one that defines macros before its includes, or
# compiles with options of its own) opts out with the source property
# SKIP_PRECOMPILE_HEADERS.
set(VR_PCH_MIN_SOURCES 15 CACHE STRING "C++ files a library needs for a precompiled header of its own")
set(VR_PCH_SHARE 40 CACHE STRING "Percent of a library's files that must include a header for it to be precompiled")
function(vr_library_precompiled_header name)
  if(NOT VR_PRECOMPILED_HEADERS)
    return()
  endif()
  set(count 0)
  set(engine_files 0)
  set(seen "")
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    if(NOT path MATCHES "\\.(cpp|cc|cxx)$" OR NOT EXISTS ${path})
      continue()
    endif()
    math(EXPR count "${count} + 1")
    get_filename_component(dir ${path} DIRECTORY)
    file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    set(mine "")
    foreach(line IN LISTS lines)
      if(line MATCHES "include[ \t]*<([A-Za-z_]+)>")
        # A standard header (no extension).
        set(header "<${CMAKE_MATCH_1}>")
      elseif(line MATCHES "include[ \t]*\"([^\"]+)\"")
        set(file ${CMAKE_MATCH_1})
        if(EXISTS ${CMAKE_SOURCE_DIR}/${file})
          set(header "${CMAKE_SOURCE_DIR}/${file}")
        elseif(EXISTS ${dir}/${file})
          get_filename_component(header ${dir}/${file} ABSOLUTE)
        else()
          # Generated, found through the include path.
          set(header "\"${file}\"")
        endif()
      else()
        continue()
      endif()
      if(NOT header IN_LIST mine)
        list(APPEND mine "${header}")
      endif()
    endforeach()
    if(mine MATCHES "(^|;)${CMAKE_SOURCE_DIR}/Runtime/")
      math(EXPR engine_files "${engine_files} + 1")
    endif()
    foreach(header IN LISTS mine)
      string(MD5 key "${header}")
      if(NOT DEFINED uses_${key})
        set(uses_${key} 0)
        list(APPEND seen "${header}")
      endif()
      math(EXPR uses_${key} "${uses_${key}} + 1")
    endforeach()
  endforeach()
  set(engine_percent 0)
  if(count GREATER 0)
    math(EXPR engine_percent "${engine_files} * 100 / ${count}")
  endif()
  if(count LESS VR_PCH_MIN_SOURCES)
    vr_reuse_product_header(${name} ${engine_percent})
    return()
  endif()
  set(headers "")
  set(own OFF)
  foreach(header IN LISTS seen)
    string(MD5 key "${header}")
    math(EXPR percent "${uses_${key}} * 100 / ${count}")
    if(percent GREATER_EQUAL VR_PCH_SHARE)
      list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
      if(NOT header MATCHES "^<")
        set(own ON)
      endif()
    endif()
  endforeach()
  # A few standard headers alone are not worth a header of their own.
  if(own)
    target_precompile_headers(${name} PRIVATE ${headers})
  else()
    vr_reuse_product_header(${name} ${engine_percent})
  endif()
endfunction()

# The other libraries share a header: the standard library and, for a library
# most of whose files read the engine, the engine's core (objects,
# serialisation, allocators, math), which about half of the product's files
# read; at -O0 reading them is about half of such a file's compile time. (The
# core stays out of the others: names such as the engine's UI namespace clash
# with dependencies' headers.) GCC takes a precompiled header only with the
# flags it was made with, so these serve the product's libraries, not the tests'.
# A file that loads one pays about 0.4 s, more than the smallest files save.
# Every shared precompiled header (the product's, the tests', the benchmarks')
# holds these standard headers, the ones most of the project's files read.
set(VR_STD_HEADERS <algorithm> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
  <filesystem> <fstream> <functional> <map> <memory> <mutex> <random> <string> <thread> <vector>)
set(VR_PRODUCT_CORE_HEADERS
  Runtime/BaseClasses/GameObject.h Runtime/BaseClasses/Behaviour.h Runtime/BaseClasses/TextAsset.h
  Runtime/BaseClasses/AssetBundle.h Runtime/BaseClasses/PreloadData.h Runtime/BaseClasses/ClassStandIns.h
  Runtime/BaseClasses/MessageIdentifier.h Runtime/BaseClasses/NamedObject.h Runtime/BaseClasses/PPtr.h
  Runtime/Serialize/StreamedBinaryRead.h Runtime/Serialize/TypeTreeReader.h Runtime/Serialize/RemapPPtrTransfer.h
  Runtime/Serialize/PersistentReference.h Runtime/Serialize/CacheReader.h Runtime/Serialize/SwapEndianBytes.h
  Runtime/Core/String.h Runtime/Core/ConstantString.h Runtime/Core/HashMap.h Runtime/Logging/LogAssert.h
  Runtime/Math/Bounds.h Runtime/Math/Matrix.h Runtime/Math/Quaternion.h Runtime/Math/Vector.h
  Runtime/Utilities/IntrusiveList.h)
# vr_reuse_product_header(name engine_percent): the shared header for library
# name, engine_percent of whose files include an engine header. A library with
# options of its own reads its headers itself.
function(vr_reuse_product_header name engine_percent)
  get_target_property(own_options ${name} VR_OWN_OPTIONS)
  if(NOT VR_PRECOMPILED_HEADERS OR own_options)
    return()
  endif()
  set(host vr_product_std_pch)
  set(list ${VR_STD_HEADERS})
  if(engine_percent GREATER_EQUAL VR_PCH_SHARE)
    set(host vr_product_core_pch)
    list(APPEND list ${VR_PRODUCT_CORE_HEADERS})
  endif()
  if(NOT TARGET ${host})
    set(headers "")
    foreach(header IN LISTS list)
      if(NOT header MATCHES "^<")
        set(header "${CMAKE_SOURCE_DIR}/${header}")
      endif()
      list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
    endforeach()
    add_library(${host} OBJECT EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/PrecompiledHost.cpp)
    target_link_libraries(${host} PRIVATE vr_options)
    target_compile_options(${host} PRIVATE ${VR_REACH_INFORMATION})
    target_precompile_headers(${host} PRIVATE ${headers})
  endif()
  vr_reuse_precompiled_header(${name} ${host})
endfunction()

# vr_executable(name SOURCES ... [DEPS ...])
function(vr_executable name)
  cmake_parse_arguments(A "ALONE" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE vr_options ${A_DEPS})
  vr_fast_link(${name})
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
# - they link with lld where the toolchain has it, one thread per link.
# scripts/compile-times shows what the build spends its time on.
option(VR_PRECOMPILED_HEADERS "Precompiled headers for the test programs and the large libraries" ON)
option(VR_BATCH_TESTS "Compile each test program's sources in batches" ON)
set(VR_BATCH_TEST_SIZE 32 CACHE STRING "Test and benchmark sources per batch")
set(VR_TEST_OPTIMIZE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-O0>)
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld VR_HAVE_LLD)

# A batch of test files grows GCC's heap to about a gigabyte, collected every
# time it grows by its default share: collecting it only past a gigabyte, and
# then at four times its size, saves about 8 % of a batch's processor time for
# 10-20 % more memory. The code made is the same.
set(VR_TEST_COMPILER_MEMORY $<$<CXX_COMPILER_ID:GNU>:--param=ggc-min-expand=400> $<$<CXX_COMPILER_ID:GNU>:--param=ggc-min-heapsize=1048576>)

# The flags every test program compiles with; the precompiled header's host
# takes the same, or GCC would refuse the header.
function(vr_test_flags name)
  target_compile_options(${name} PRIVATE ${VR_TEST_OPTIMIZE} ${VR_BATCH_WARNINGS} ${VR_TEST_COMPILER_MEMORY})
  # SDL's flags define _REENTRANT, and GCC refuses a precompiled header made
  # without a macro the file defines: defined for every test program (the C
  # library ignores it beside _GNU_SOURCE), the programs on SDL share the header too.
  target_compile_definitions(${name} PRIVATE
    VR_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VR_BINARY_DIR="${CMAKE_BINARY_DIR}"
    VR_TESTDATA_DIR="${CMAKE_SOURCE_DIR}/../shared/testdata"
    _REENTRANT)
endfunction()

# lld spreads one link over every core by default; a build links hundreds of
# programs side by side, where those threads only wait for each other: one
# thread per link takes half the processor time and no longer (the program
# is the same, byte for byte).
function(vr_fast_link name)
  if(VR_HAVE_LLD)
    target_link_options(${name} PRIVATE -fuse-ld=lld -Wl,--threads=1)
  endif()
endfunction()

# vr_precompiled_header_hosts(): the tests' host program; called once the
# test framework is found.
function(vr_precompiled_header_hosts)
  # The main of the merged test programs (vr_merge_tests), compiled once.
  add_library(vr_test_part_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/TestPartMain.cpp)
  target_link_libraries(vr_test_part_main PUBLIC vr_options GTest::gtest)
  vr_test_flags(vr_test_part_main)
  if(NOT VR_PRECOMPILED_HEADERS)
    return()
  endif()
  vr_test_header_host(vr_test_pch LIBRARIES GTest::gtest GTest::gmock HEADERS <gtest/gtest.h>)
endfunction()

# vr_test_header_host(host LIBRARIES ... HEADERS ...): a program that only
# precompiles the headers (and the standard ones) for programs compiled with
# the tests' flags; GCC takes the header only with the flags it was made with.
function(vr_test_header_host host)
  cmake_parse_arguments(A "" "" "LIBRARIES;HEADERS" ${ARGN})
  add_executable(${host} EXCLUDE_FROM_ALL ${CMAKE_SOURCE_DIR}/cmake/PrecompiledHost.cpp)
  target_link_libraries(${host} PRIVATE vr_options ${A_LIBRARIES})
  vr_test_flags(${host})
  target_precompile_headers(${host} PRIVATE ${A_HEADERS} ${VR_STD_HEADERS})
endfunction()

# A program whose dependencies add macros the host lacks cannot use the
# header; GCC then quietly reads the headers themselves.
function(vr_reuse_precompiled_header name host)
  if(TARGET ${host})
    target_precompile_headers(${name} REUSE_FROM ${host})
    set_target_properties(${name} PROPERTIES PCH_WARN_INVALID OFF)
  endif()
endfunction()

# Test files of one program compiled in batches: the headers they share are read,
# and the inline code they share is generated, once per batch instead of once per
# file (at -O0 that generated code is most of a test file's cost).
function(vr_batch name)
  if(VR_BATCH_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${VR_BATCH_TEST_SIZE})
  endif()
endfunction()

# vr_test(name SOURCES ... [DEPS ...] [LABELS ...] [TIMEOUT s] [COST s] [NO_MAIN] [PACED])
# A GoogleTest program registered with CTest as one test. The calls of one
# folder build one program where they can (see vr_merge_tests); the target
# `name` stays, so a folder may still set definitions, sources, libraries and
# dependencies on it, and `--target name` builds it as a program of its own.
# COST is about how many seconds a long test runs on a busy 2-core machine: a
# build folder without timings of its own (a fresh clone) starts the costliest
# tests first, and a long one no longer runs alone at the end of the suite.
# A test counts as two of ctest's jobs (scripts/test gives it two per core);
# a PACED one drives players paced at the display's rate, idle most of their
# time, and counts as one, so that the cores do not wait with it.
function(vr_test name)
  cmake_parse_arguments(A "NO_MAIN;PACED" "TIMEOUT;COST" "SOURCES;DEPS;LABELS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  if(A_NO_MAIN)
    set(main GTest::gtest)
  else()
    set(main GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE vr_options ${A_DEPS} ${main} GTest::gmock)
  vr_test_flags(${name})
  vr_reuse_precompiled_header(${name} vr_test_pch)
  vr_batch(${name})
  vr_fast_link(${name})
  # GoogleTest's archive asks for standard-library members that C++20 has every
  # object define for itself (weakly), and lld takes the first archive member
  # offering one: a product object nobody calls, with every class it registers,
  # joined a test program whenever an edit had it use such a member. Read first,
  # the standard library answers those instead.
  target_link_options(${name} PRIVATE "LINKER:--push-state,--no-as-needed" -lstdc++ "LINKER:--pop-state")
  # The program that runs the test: this target's own, or the folder's
  # program once the folder's calls are merged.
  set_target_properties(${name} PROPERTIES VR_TEST_PROGRAM ${name})
  add_test(NAME ${name} COMMAND $<TARGET_FILE:$<TARGET_PROPERTY:${name},VR_TEST_PROGRAM>> --gtest_brief=1
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  if(VR_MERGE_TESTS AND NOT A_NO_MAIN)
    vr_test_mergeable(mergeable ${name} ${A_SOURCES})
    if(mergeable)
      set_property(DIRECTORY APPEND PROPERTY VR_TEST_PARTS ${name})
    endif()
  endif()
  get_property(deferred DIRECTORY PROPERTY VR_TEST_HOMES_DEFERRED)
  if(NOT deferred)
    set_property(DIRECTORY PROPERTY VR_TEST_HOMES_DEFERRED ON)
    cmake_language(DEFER CALL vr_test_folder_done)
  endif()
  if(NOT A_TIMEOUT)
    set(A_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${A_TIMEOUT})
  if(A_PACED)
    set_tests_properties(${name} PROPERTIES PROCESSORS 1)
  else()
    set_tests_properties(${name} PROPERTIES PROCESSORS 4)
  endif()
  if(A_COST)
    set_tests_properties(${name} PROPERTIES COST ${A_COST})
  endif()
  if(A_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${A_LABELS}")
  endif()
endfunction()

# A test that writes player data of its own with mkplayerdata and judges the
# pictures the built player draws of it (tests/support/PlayerScene.h).
function(vr_player_scene_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  vr_test(${name} SOURCES ${A_SOURCES} DEPS ${A_DEPS} test_support LABELS gpu TIMEOUT 300)
  target_compile_definitions(${name} PRIVATE VR_VOROR_PLAYER="$<TARGET_FILE:voror-player>" VR_MKPLAYERDATA="$<TARGET_FILE:mkplayerdata>")
  add_dependencies(${name} voror-player mkplayerdata builtin_resources)
  # It runs programs, not the folder's code: a program of its own.
  set_target_properties(${name} PROPERTIES VR_TEST_GROUP player_scene)
endfunction()

# Run once at the end of every folder that has a vr_test.
function(vr_test_folder_done)
  vr_merge_tests()
  vr_isolate_test_homes()
endfunction()

# Each test program pays a link against most of the engine, and a program of
# one or two files gains nothing from batches (the inline code its files
# share is generated once per batch), while most folders hold several such
# programs. So the vr_test calls of one folder are built as one program
# wherever nothing tells them apart: the same definitions (but for the paths
# they are given, see vr_test_paths), options, include folders and test doubles
# (a double and the engine it stands in for may define the same functions); the
# program links what its calls link. Each CTest test
# still runs only the cases of its own files (tests/support/TestPartMain.cpp).
# A folder keeps calls apart by giving them different VR_TEST_GROUP properties,
# or all of its calls with set(VR_MERGE_TESTS OFF). A folder whose calls' files
# clash in one batch (file-local names, aliases) but not in one program
# writes set(VR_MERGE_BATCHES OFF): its calls still build one program, the
# files of each call batched only with each other, as in a program of its own.
# A call stays a program of its own when it has its own main, replaces the
# global operator new, or its folder runs its target under another test name.
option(VR_MERGE_TESTS "Build the test programs of one folder as one program where they allow it" ON)
set(VR_MERGE_BATCHES ON)

# vr_sources_contain(out regex source...): whether a line of one of the
# sources (those that exist when the folder is read) matches.
function(vr_sources_contain out regex)
  set(${out} OFF PARENT_SCOPE)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE)
    if(EXISTS ${path})
      file(STRINGS ${path} lines REGEX "${regex}")
      if(lines)
        set(${out} ON PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

function(vr_test_mergeable out name)
  set(${out} OFF PARENT_SCOPE)
  vr_sources_contain(own "CountingNew\\.h|operator new\\(|int main\\(" ${ARGN})
  if(own)
    return()
  endif()
  file(STRINGS ${CMAKE_CURRENT_LIST_FILE} commands REGEX "COMMAND[ \t]+${name}([ \t)]|$)")
  if(commands)
    return()
  endif()
  set(${out} ON PARENT_SCOPE)
endfunction()

# vr_test_doubles(out target): the test doubles among the libraries target
# links, directly or through others (a library named ..._double or ...Double).
# A library a folder read later defines (the test kits under tests/support and
# beside the tests) cannot be followed yet: its doubles are checked once every
# folder has been read (vr_check_test_programs), which stops the configure
# where a program's calls turn out to link different doubles. Each library's
# answer is kept once known (most test programs link the same few libraries,
# and walking their closure anew for every program was most of the configure
# time): until a library it could not follow yet is defined, and not at all
# where a cycle of libraries cut it short.
function(vr_test_doubles out target)
  set_property(GLOBAL PROPERTY VR_DOUBLES_CYCLE OFF)
  # Answers kept for this walk only (the ones not kept for good).
  get_property(walk GLOBAL PROPERTY VR_DOUBLES_WALK)
  math(EXPR walk "${walk} + 1")
  set_property(GLOBAL PROPERTY VR_DOUBLES_WALK ${walk})
  vr_doubles_of(doubles ${target})
  list(FILTER doubles EXCLUDE REGEX "^later:")
  list(SORT doubles)
  set(${out} "${doubles}" PARENT_SCOPE)
endfunction()

function(vr_doubles_of out current)
  if(current MATCHES "^\\$<LINK_ONLY:(.+)>$")
    set(current ${CMAKE_MATCH_1})
  endif()
  set(result "")
  if(current MATCHES "[Dd]ouble")
    list(APPEND result ${current})
  endif()
  if(NOT TARGET ${current})
    if(NOT current MATCHES "::|^-|^\\$<|/")
      list(APPEND result "later:${current}")
    endif()
    set(${out} "${result}" PARENT_SCOPE)
    return()
  endif()
  get_property(walk GLOBAL PROPERTY VR_DOUBLES_WALK)
  foreach(memo VR_DOUBLES_OF_${current} VR_DOUBLES_${walk}_OF_${current})
    get_property(known GLOBAL PROPERTY ${memo} SET)
    if(known)
      get_property(kept GLOBAL PROPERTY ${memo})
      # Stale once a library it could not follow has been defined.
      set(stale OFF)
      foreach(entry IN LISTS kept)
        if(entry MATCHES "^later:(.+)$" AND TARGET ${CMAKE_MATCH_1})
          set(stale ON)
          break()
        endif()
      endforeach()
      if(NOT stale)
        set(${out} "${kept}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  get_property(busy GLOBAL PROPERTY VR_DOUBLES_BUSY_${current})
  if(busy)
    set_property(GLOBAL PROPERTY VR_DOUBLES_CYCLE ON)
    set(${out} "${result}" PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY VR_DOUBLES_BUSY_${current} ON)
  get_property(outer_cycle GLOBAL PROPERTY VR_DOUBLES_CYCLE)
  set_property(GLOBAL PROPERTY VR_DOUBLES_CYCLE OFF)
  get_target_property(type ${current} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(lists INTERFACE_LINK_LIBRARIES)
  else()
    set(lists LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
  endif()
  foreach(list IN LISTS lists)
    get_target_property(items ${current} ${list})
    if(NOT items)
      continue()
    endif()
    list(REMOVE_DUPLICATES items)
    foreach(item IN LISTS items)
      vr_doubles_of(found ${item})
      list(APPEND result ${found})
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES result)
  set_property(GLOBAL PROPERTY VR_DOUBLES_BUSY_${current} OFF)
  get_property(cycle GLOBAL PROPERTY VR_DOUBLES_CYCLE)
  if(NOT cycle)
    set_property(GLOBAL PROPERTY VR_DOUBLES_OF_${current} "${result}")
  else()
    set_property(GLOBAL PROPERTY VR_DOUBLES_${walk}_OF_${current} "${result}")
  endif()
  if(outer_cycle OR cycle)
    set_property(GLOBAL PROPERTY VR_DOUBLES_CYCLE ON)
  endif()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# vr_test_paths(paths others target): target's definitions split into the
# paths it is given (NAME="..."; fixtures, programs it runs) and the others.
# Calls given different paths still share a program, which is given them all;
# a name given two different paths keeps them apart.
function(vr_test_paths paths others target)
  get_target_property(definitions ${target} COMPILE_DEFINITIONS)
  set(found "")
  set(rest "")
  foreach(definition IN LISTS definitions)
    if(definition MATCHES "^[A-Za-z_][A-Za-z0-9_]*=\".*\"$")
      list(APPEND found "${definition}")
    elseif(definition)
      list(APPEND rest "${definition}")
    endif()
  endforeach()
  set(${paths} "${found}" PARENT_SCOPE)
  set(${others} "${rest}" PARENT_SCOPE)
endfunction()

# vr_definitions_agree(out definitions other): whether no macro is given a
# different value in the two lists of definitions.
function(vr_definitions_agree out definitions other)
  set(${out} ON PARENT_SCOPE)
  foreach(definition IN LISTS definitions)
    string(REGEX REPLACE "=.*" "" macro "${definition}")
    foreach(given IN LISTS other)
      string(REGEX REPLACE "=.*" "" given_macro "${given}")
      if(given_macro STREQUAL macro AND NOT given STREQUAL definition)
        set(${out} OFF PARENT_SCOPE)
        return()
      endif()
    endforeach()
  endforeach()
endfunction()

function(vr_merge_tests)
  get_property(parts DIRECTORY PROPERTY VR_TEST_PARTS)
  set(groups "")
  foreach(part IN LISTS parts)
    vr_test_paths(paths others ${part})
    set(key "COMPILE_DEFINITIONS=${others}\n")
    foreach(property COMPILE_OPTIONS COMPILE_FLAGS INCLUDE_DIRECTORIES
        LINK_OPTIONS LINK_FLAGS UNITY_BUILD RUNTIME_OUTPUT_DIRECTORY VR_TEST_GROUP)
      get_target_property(value ${part} ${property})
      string(APPEND key "${property}=${value}\n")
    endforeach()
    vr_test_doubles(doubles ${part})
    string(APPEND key "${doubles}")
    string(MD5 base "${key}")
    # The first group of these parts whose paths agree with this part's.
    set(number 0)
    while(TRUE)
      set(group ${base}_${number})
      if(NOT group IN_LIST groups)
        list(APPEND groups ${group})
        set(paths_${group} "")
        break()
      endif()
      vr_definitions_agree(agree "${paths}" "${paths_${group}}")
      if(agree)
        break()
      endif()
      math(EXPR number "${number} + 1")
    endwhile()
    list(APPEND paths_${group} ${paths})
    list(REMOVE_DUPLICATES paths_${group})
    list(APPEND members_${group} ${part})
  endforeach()
  vr_folder_target(folder)
  set(number 1)
  foreach(group IN LISTS groups)
    list(LENGTH members_${group} count)
    if(count GREATER 1)
      vr_test_program(${folder} ${number} ${members_${group}})
      math(EXPR number "${number} + 1")
      get_property(checking GLOBAL PROPERTY VR_TEST_PROGRAMS_CHECKED)
      if(NOT checking)
        set_property(GLOBAL PROPERTY VR_TEST_PROGRAMS_CHECKED ON)
        cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vr_check_test_programs)
      endif()
      list(JOIN members_${group} "," joined)
      set_property(GLOBAL APPEND PROPERTY VR_TEST_MERGED_GROUPS ${joined})
    endif()
  endforeach()
endfunction()

# Once every folder has been read: the calls built as one program link the
# same test doubles, now that the libraries read after them are known.
function(vr_check_test_programs)
  get_property(groups GLOBAL PROPERTY VR_TEST_MERGED_GROUPS)
  foreach(group IN LISTS groups)
    string(REPLACE "," ";" parts "${group}")
    list(GET parts 0 first)
    vr_test_doubles(expected ${first})
    foreach(part IN LISTS parts)
      vr_test_doubles(doubles ${part})
      if(NOT doubles STREQUAL expected)
        get_target_property(program ${part} VR_TEST_PROGRAM)
        message(SEND_ERROR "${first} and ${part} are built as one program (${program}) but link "
          "different test doubles (${expected} / ${doubles}): give them different VR_TEST_GROUP properties.")
      endif()
    endforeach()
  endforeach()
endfunction()

# vr_batch_groups(part): the batches part's files would have in a program of
# their own, as unity groups (CMake's word) of the merged program (a part
# built alone keeps batching as before: it ignores the groups).
function(vr_batch_groups part)
  get_target_property(own ${part} SOURCES)
  set(index 0)
  foreach(source IN LISTS own)
    get_filename_component(path ${source} ABSOLUTE)
    get_source_file_property(skip ${path} SKIP_UNITY_BUILD_INCLUSION)
    if(NOT path MATCHES "\\.(cpp|cc|cxx)$" OR skip)
      continue()
    endif()
    math(EXPR batch "${index} / ${VR_BATCH_TEST_SIZE}")
    set_source_files_properties(${path} PROPERTIES UNITY_GROUP ${part}_${batch})
    math(EXPR index "${index} + 1")
  endforeach()
endfunction()

# vr_test_program(folder number part...): the program of one group of parts.
function(vr_test_program folder number)
  set(parts ${ARGN})
  set(program ${folder}_program)
  if(number GREATER 1)
    set(program ${program}${number})
  endif()
  set(sources "")
  set(listed "")
  set(dependencies "")
  foreach(part IN LISTS parts)
    get_target_property(own ${part} SOURCES)
    set(relative "")
    foreach(source IN LISTS own)
      get_filename_component(path ${source} ABSOLUTE)
      list(APPEND sources ${path})
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${path})
      if(rel MATCHES "^\\.\\./")
        set(rel ${path})
      endif()
      list(APPEND relative ${rel})
    endforeach()
    list(APPEND listed ${relative})
    list(JOIN relative "," relative)
    set_property(TEST ${part} APPEND PROPERTY ENVIRONMENT_MODIFICATION "VR_TEST_SOURCES=set:${relative}")
    set_target_properties(${part} PROPERTIES VR_TEST_PROGRAM ${program} EXCLUDE_FROM_ALL ON)
    if(NOT VR_MERGE_BATCHES)
      vr_batch_groups(${part})
    endif()
    get_target_property(needs ${part} MANUALLY_ADDED_DEPENDENCIES)
    if(needs)
      list(APPEND dependencies ${needs})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES sources)
  list(REMOVE_DUPLICATES listed)
  list(JOIN listed "," listed)
  set(table ${CMAKE_CURRENT_BINARY_DIR}/${program}_sources.cpp)
  file(CONFIGURE OUTPUT ${table} CONTENT
    "// Written by the build: the source files of ${program}.\nextern const char* const kVrTestProgramSources;\nconst char* const kVrTestProgramSources = \"${listed}\";\n"
    @ONLY)
  # A line of data: loading the tests' precompiled header would be most of its cost.
  set_source_files_properties(${table} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  add_executable(${program} ${sources} ${table})
  if(NOT VR_MERGE_BATCHES)
    set_target_properties(${program} PROPERTIES UNITY_BUILD_MODE GROUP)
  endif()
  list(GET parts 0 first)
  vr_test_paths(paths definitions ${first})
  foreach(part IN LISTS parts)
    vr_test_paths(own others ${part})
    list(APPEND paths ${own})
  endforeach()
  list(REMOVE_DUPLICATES paths)
  set_property(TARGET ${program} PROPERTY COMPILE_DEFINITIONS ${definitions} ${paths})
  foreach(property COMPILE_OPTIONS INCLUDE_DIRECTORIES LINK_OPTIONS UNITY_BUILD
      UNITY_BUILD_BATCH_SIZE PRECOMPILE_HEADERS_REUSE_FROM PCH_WARN_INVALID RUNTIME_OUTPUT_DIRECTORY)
    get_target_property(value ${first} ${property})
    if(NOT value STREQUAL "value-NOTFOUND")
      set_property(TARGET ${program} PROPERTY ${property} "${value}")
    endif()
  endforeach()
  set(libraries "")
  foreach(part IN LISTS parts)
    get_target_property(own ${part} LINK_LIBRARIES)
    list(APPEND libraries ${own})
  endforeach()
  list(REMOVE_DUPLICATES libraries)
  list(REMOVE_ITEM libraries GTest::gtest_main)
  target_link_libraries(${program} PRIVATE ${libraries} vr_test_part_main)
  if(dependencies)
    list(REMOVE_DUPLICATES dependencies)
    add_dependencies(${program} ${dependencies})
  endif()
endfunction()

# The test command builds the benchmarks so that they keep compiling, and never
# runs them; at -O3 a benchmark file costs about twice a test file. With
# VR_BENCH_OPTIMIZE off (scripts/test sets it) their own files compile as the
# tests' do, and each program says so in its output's context; a build folder
# for measuring leaves it on. Off, they also cost no more to build than tests:
# - the tests' flags, without optimisation (the libraries they measure keep the
#   build type's level);
# - one precompiled header of their own (the benchmark library, the test
#   framework the tests' kits include, the standard library);
# - the files of a module's calls compiled in batches of one program.
option(VR_BENCH_OPTIMIZE "Compile the benchmarks' own files at the build type's optimisation" ON)

# vr_benchmark(name [ALONE] SOURCES ... [DEPS ...]): built, never run by the
# test suite. A call's files compile into the object library `name` (its folder
# may still set definitions, include folders and dependencies on it); the calls
# of one module (bench/<root>/<Module>/..., or bench/<folder> directly under
# bench/) link into one program, build/bench/<root>/<Module>/benchmarks_<root>_<Module>
# (a call that replaces operator new, or is given ALONE: build/bench/<its
# folder>/benchmarks_<name>): one link per module instead of one per file, each
# a link against most of the engine. With VR_BENCH_OPTIMIZE off the program compiles its calls' files
# itself (see vr_benchmark_merge) and `--target name` still builds a call alone.
function(vr_benchmark name)
  cmake_parse_arguments(A "ALONE" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} OBJECT ${A_SOURCES})
  # What the call's files need, which its module's program links: a library
  # of the call's folder, which may have found its own imported targets.
  add_library(${name}_deps INTERFACE)
  target_link_libraries(${name}_deps INTERFACE vr_options ${A_DEPS} benchmark::benchmark)
  target_link_libraries(${name} PUBLIC ${name}_deps)
  # No shared header when optimised: built at -O3 over it, GCC 12 reports false
  # array-bounds faults inside std::string that -Werror turns into errors.
  if(NOT VR_BENCH_OPTIMIZE)
    vr_benchmark_flags(${name})
  endif()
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
  # program of its own, as does one given ALONE, whose state holds for the
  # whole process (stand-in engine calls a later file would reach, a scripting
  # start that keeps the first caller's assemblies).
  vr_sources_contain(replacing "CountingNew\\.h|operator new\\(" ${A_SOURCES})
  if(replacing OR A_ALONE)
    set(module ${rel})
    set(key ${name})
  endif()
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

# The hosts of the unoptimised benchmarks' precompiled headers and the object
# every such program links (it notes in the output that the figures are no
# measure): the first call makes them. A host is a program, as the programs
# that reuse its header are (GCC refuses a header built for a library's
# position-independent code). The test framework's macros are given to
# every benchmark file, whether or not its program links the framework, so the
# headers' macros match. Every file that reads a header pays for the
# templates its inline code uses, instantiated anew (the test framework's
# alone about 0.25 s), and four in five benchmark files never read the
# framework: a program none of whose files reads it takes the header without it.
function(vr_benchmark_host)
  if(TARGET vr_benchmark_unoptimized)
    return()
  endif()
  add_library(vr_benchmark_unoptimized OBJECT ${CMAKE_SOURCE_DIR}/cmake/UnoptimizedBenchmarks.cpp)
  target_link_libraries(vr_benchmark_unoptimized PRIVATE vr_options benchmark::benchmark)
  vr_test_flags(vr_benchmark_unoptimized)
  if(NOT VR_PRECOMPILED_HEADERS)
    return()
  endif()
  vr_test_header_host(vr_benchmark_pch LIBRARIES benchmark::benchmark GTest::gtest
    HEADERS <benchmark/benchmark.h> <gtest/gtest.h>)
  vr_test_header_host(vr_benchmark_plain_pch LIBRARIES benchmark::benchmark GTest::gtest
    HEADERS <benchmark/benchmark.h>)
endfunction()

# vr_reads_test_framework(out file...): whether one of the files includes the
# test framework, itself or through the tests' and benchmarks' own headers (no
# other header of ours includes it).
function(vr_reads_test_framework out)
  set(${out} OFF PARENT_SCOPE)
  foreach(path IN LISTS ARGN)
    string(MD5 key "${path}")
    get_property(known GLOBAL PROPERTY VR_READS_FRAMEWORK_${key} SET)
    if(known)
      get_property(reads GLOBAL PROPERTY VR_READS_FRAMEWORK_${key})
    else()
      # A header met again within its own walk (a cycle) counts as not reading it.
      set_property(GLOBAL PROPERTY VR_READS_FRAMEWORK_${key} OFF)
      set(reads OFF)
      set(lines)
      if(EXISTS ${path})
        file(STRINGS ${path} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      endif()
      get_filename_component(dir ${path} DIRECTORY)
      foreach(line IN LISTS lines)
        if(line MATCHES "<g(test|mock)/")
          set(reads ON)
        elseif(line MATCHES "\"([^\"]+)\"")
          set(file ${CMAKE_MATCH_1})
          foreach(header ${CMAKE_SOURCE_DIR}/${file} ${dir}/${file})
            get_filename_component(header ${header} ABSOLUTE)
            if(header MATCHES "^${CMAKE_SOURCE_DIR}/(tests|bench)/" AND EXISTS ${header})
              vr_reads_test_framework(reads ${header})
              break()
            endif()
          endforeach()
        endif()
        if(reads)
          break()
        endif()
      endforeach()
      set_property(GLOBAL PROPERTY VR_READS_FRAMEWORK_${key} ${reads})
    endif()
    if(reads)
      set(${out} ON PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

# vr_benchmark_flags(name): the flags of a target that compiles unoptimised
# benchmark files.
function(vr_benchmark_flags name)
  vr_test_flags(${name})
  vr_benchmark_host()
  target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_OPTIONS>)
  get_target_property(files ${name} SOURCES)
  get_target_property(dir ${name} SOURCE_DIR)
  set(paths)
  foreach(file IN LISTS files)
    get_filename_component(path ${file} ABSOLUTE BASE_DIR ${dir})
    list(APPEND paths ${path})
  endforeach()
  vr_reads_test_framework(framework ${paths})
  if(framework)
    vr_reuse_precompiled_header(${name} vr_benchmark_pch)
  else()
    vr_reuse_precompiled_header(${name} vr_benchmark_plain_pch)
  endif()
endfunction()

# vr_benchmark_merge(program part...): the parts' files compiled by the program
# in batches, with the parts' own definitions, options, include folders,
# libraries and dependencies. A part whose definition gives a macro another
# value than an earlier part's stays an object library of its own; a file two
# parts list is compiled once. A folder adds libraries to a call through DEPS.
function(vr_benchmark_merge program)
  set(sources)
  set(links)
  set(separate)
  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES MANUALLY_ADDED_DEPENDENCIES)
    set(merged_${property})
  endforeach()
  foreach(part IN LISTS ARGN)
    get_target_property(definitions ${part} COMPILE_DEFINITIONS)
    vr_definitions_agree(agree "${definitions}" "${merged_COMPILE_DEFINITIONS}")
    if(NOT agree)
      list(APPEND separate ${part})
      continue()
    endif()
    foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES MANUALLY_ADDED_DEPENDENCIES)
      get_target_property(values ${part} ${property})
      if(values)
        list(APPEND merged_${property} ${values})
      endif()
    endforeach()
    list(APPEND links ${part}_deps)
    get_target_property(dir ${part} SOURCE_DIR)
    get_target_property(files ${part} SOURCES)
    foreach(file IN LISTS files)
      get_filename_component(path ${file} ABSOLUTE BASE_DIR ${dir})
      list(APPEND sources ${path})
    endforeach()
    # Built only when asked for by name.
    set_target_properties(${part} PROPERTIES EXCLUDE_FROM_ALL ON)
  endforeach()
  list(REMOVE_DUPLICATES sources)
  # A file that brings names into the global namespace (using at file scope)
  # would bring them to the files after it in its batch: each such file ends a
  # batch, the batches made smaller where there are more of them than batches.
  set(plain)
  set(opening)
  foreach(path IN LISTS sources)
    vr_sources_contain(opens "^using " ${path})
    if(opens)
      list(APPEND opening ${path})
    else()
      list(APPEND plain ${path})
    endif()
  endforeach()
  set(batch ${VR_BATCH_TEST_SIZE})
  list(LENGTH opening openings)
  if(openings GREATER 0)
    list(LENGTH plain plains)
    math(EXPR fit "${plains} / ${openings} + 1")
    if(fit LESS batch)
      set(batch ${fit})
    endif()
    math(EXPR before "${batch} - 1")
    set(sources)
    foreach(path IN LISTS opening)
      set(taken 0)
      while(taken LESS before)
        list(POP_FRONT plain head)
        list(APPEND sources ${head})
        math(EXPR taken "${taken} + 1")
      endwhile()
      list(APPEND sources ${path})
    endforeach()
    list(APPEND sources ${plain})
  endif()
  target_sources(${program} PRIVATE ${sources})
  foreach(property COMPILE_DEFINITIONS COMPILE_OPTIONS INCLUDE_DIRECTORIES)
    list(REMOVE_DUPLICATES merged_${property})
    set_property(TARGET ${program} APPEND PROPERTY ${property} ${merged_${property}})
  endforeach()
  target_link_libraries(${program} PRIVATE ${links} ${separate})
  if(merged_MANUALLY_ADDED_DEPENDENCIES)
    list(REMOVE_DUPLICATES merged_MANUALLY_ADDED_DEPENDENCIES)
    add_dependencies(${program} ${merged_MANUALLY_ADDED_DEPENDENCIES})
  endif()
  vr_benchmark_flags(${program})
  vr_batch(${program})
  set_target_properties(${program} PROPERTIES UNITY_BUILD_BATCH_SIZE ${batch})
endfunction()

# One program per benchmark module: of its calls' object libraries, or, with
# VR_BENCH_OPTIMIZE off, of their files.
function(vr_benchmark_programs)
  get_property(modules GLOBAL PROPERTY VR_BENCHMARK_MODULES)
  foreach(key IN LISTS modules)
    get_property(folder GLOBAL PROPERTY VR_BENCHMARK_FOLDER_${key})
    get_property(parts GLOBAL PROPERTY VR_BENCHMARK_PARTS_${key})
    set(program benchmarks_${key})
    add_executable(${program})
    if(VR_BENCH_OPTIMIZE)
      target_link_libraries(${program} PRIVATE ${parts})
    else()
      target_link_libraries(${program} PRIVATE vr_benchmark_unoptimized)
      vr_benchmark_merge(${program} ${parts})
    endif()
    target_link_libraries(${program} PRIVATE benchmark::benchmark_main)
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

# vr_builtin_resources(target folder [ALL]): the target that copies the
# built-in resources into folder/Data, where a player program beside it looks
# for them.
function(vr_builtin_resources target folder)
  set(out "${folder}/Data/voror default resources")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}/Data
    COMMAND ${CMAKE_COMMAND} -E copy "${CMAKE_BINARY_DIR}/data/voror default resources" "${out}"
    DEPENDS builtin_resources "${CMAKE_BINARY_DIR}/data/voror default resources"
    COMMENT "Built-in resources for the players in ${folder}")
  add_custom_target(${target} ${ARGN} DEPENDS "${out}")
endfunction()

# vr_player_resources(program): a player program built for the tests gets the
# built-in resources beside itself. The programs of one output folder share
# one copy.
function(vr_player_resources program)
  get_target_property(folder ${program} RUNTIME_OUTPUT_DIRECTORY)
  if(NOT folder)
    set(folder ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  string(MD5 key "${folder}")
  set(copy vr_player_resources_${key})
  if(NOT TARGET ${copy})
    vr_builtin_resources(${copy} ${folder})
  endif()
  add_dependencies(${program} ${copy})
endfunction()
