# Build settings and helper functions shared by every target of the tree.

# Everything lands in one folder laid out like the install folder: programs and
# shared libraries in bin/, device plug-ins in bin/plugins/.
set(ZYV_BIN_DIR ${CMAKE_BINARY_DIR}/bin)
set(ZYV_SOURCE_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)
get_filename_component(ZYV_SOURCE_ROOT ${ZYV_SOURCE_ROOT} ABSOLUTE)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${ZYV_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${ZYV_BIN_DIR})
set(CMAKE_ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib)
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)
set(CMAKE_BUILD_RPATH "\$ORIGIN;\$ORIGIN/..")
set(CMAKE_INSTALL_RPATH "\$ORIGIN;\$ORIGIN/..")
set(CMAKE_CXX_VISIBILITY_PRESET default)

find_program(ZYV_CCACHE ccache)
if(ZYV_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${ZYV_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ZYV_CCACHE})
endif()

# The linker: mold where it is installed (the package script installs it); it
# links the sanitizer-built test executables several times faster than ld.
find_program(ZYV_MOLD mold)
if(ZYV_MOLD)
  add_link_options(-fuse-ld=mold)
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-Wno-format-truncation -Wno-stringop-truncation)
  # The sanitizers' instrumentation makes GCC report libstdc++'s own
  # std::function and std::regex members as maybe uninitialized.
  if(ZYV_SANITIZE)
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
else()
  # The class library's Create overloads hide the base's on purpose, as MFC's do.
  add_compile_options(-Wno-overloaded-virtual)
endif()
# Lean debug information keeps links and ccache small.
add_compile_options($<$<CONFIG:Debug>:-g1> $<$<CONFIG:RelWithDebInfo>:-g1>)

if(ZYV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

if(ZYV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(Threads REQUIRED)
if(ZYV_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
endif()
if(ZYV_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# zyv_test(<name> SOURCES ... LIBS ... [ENV k=v ...])
# One test executable per layer or subsystem; every GoogleTest case becomes a
# CTest test. Tests run offscreen and never touch the user's real state.
function(zyv_test name)
  if(NOT ZYV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${ZYV_SOURCE_ROOT}/cmake/zyv_test_main.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${ZYV_SOURCE_ROOT}/testsupport)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # The test files themselves are compiled without optimisation (the
  # sanitizers stay on): most of their build time went to the optimiser
  # working through the test framework's instantiations, while what they run
  # is the libraries under test, which keep the preset's -O1.
  target_compile_options(${name} PRIVATE $<$<CONFIG:Debug>:-O0>)
  # Test files share most of what they instantiate (the test framework, the
  # standard library, the class library's templates): compiled in batches,
  # each of those is generated once per batch instead of once per file.
  if(ZYV_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZYV_UNITY_TESTS_BATCH})
  else()
    set_target_properties(${name} PROPERTIES UNITY_BUILD OFF)
  endif()
  # CTest's ENVIRONMENT property does not survive test discovery as a list, so
  # the test main sets these (unless the caller's environment has them).
  set(env "QT_QPA_PLATFORM=offscreen" "ZYV_BIN_DIR=${ZYV_BIN_DIR}" "ZYV_SOURCE_DIR=${ZYV_SOURCE_ROOT}"
          "ZYV_TEST_DIR=${CMAKE_BINARY_DIR}/tests" ${ARG_ENV})
  string(REPLACE ";" "|" env "${env}")
  target_compile_definitions(${name} PRIVATE "ZYV_TEST_ENV=\"${env}\"")
  # Executables named in ZYV_SERIAL_TESTS run alone: their end-to-end cases
  # stream real time and must not share the machine with other tests.
  set(serial FALSE)
  if(name IN_LIST ZYV_SERIAL_TESTS)
    set(serial TRUE)
  endif()
  # Executables named in ZYV_LONG_TESTS get ten minutes a case instead of
  # five: cases that start a program several times on a real X server.
  set(timeout 300)
  if(name IN_LIST ZYV_LONG_TESTS)
    set(timeout 600)
  endif()
  # Executables named in ZYV_NVR_CATALOG_TESTS open the NVR's catalogs under
  # their fixed names on the one test server, so their cases wait for each
  # other: CTest runs one at a time, and the other slots go to other tests
  # instead of to cases waiting on that lock.
  set(locks "")
  if(name IN_LIST ZYV_NVR_CATALOG_TESTS)
    set(locks RESOURCE_LOCK nvr-catalogs)
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${name}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${timeout} RUN_SERIAL ${serial} ${locks})
endfunction()

# zyv_benchmark(<name> SOURCES ... LIBS ...): release preset only.
function(zyv_benchmark name)
  if(NOT ZYV_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${ZYV_SOURCE_ROOT}/testsupport)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# zyv_fuzz(<name> SOURCES ... LIBS ... CORPUS <dir>): fuzz preset only.
# The fuzz script runs each target on its seed corpus for a bounded time.
function(zyv_fuzz name)
  if(NOT ZYV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Threads::Threads)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(NOT "${ARG_CORPUS}" STREQUAL "")
    set_property(GLOBAL APPEND PROPERTY ZYV_FUZZ_TARGETS "${name}=${ARG_CORPUS}")
  else()
    set_property(GLOBAL APPEND PROPERTY ZYV_FUZZ_TARGETS "${name}=")
  endif()
  add_dependencies(zyv_fuzz_all ${name})
endfunction()

if(ZYV_FUZZ AND NOT TARGET zyv_fuzz_all)
  add_custom_target(zyv_fuzz_all)
endif()
