# Shared build helpers: unit tests, i386 test programs and fuzz targets.

# GoogleTest: the distribution's packaged library for native builds; for the
# i386 build it is compiled from the packaged sources with -m32.
macro(kiv_setup_gtest)
  if(NOT TARGET GTest::gtest_main)
    if(KIV_I386)
      set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
      set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
      add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
      if(NOT TARGET GTest::gtest_main)
        add_library(GTest::gtest_main ALIAS gtest_main)
      endif()
    else()
      find_package(GTest REQUIRED)
    endif()
    include(GoogleTest)
  endif()
endmacro()

# kiv_add_gtest(NAME SOURCES a.cc b.cc LIBS lib1 lib2)
# One GoogleTest program, its cases registered with CTest.
function(kiv_add_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES LABELS unit)
endfunction()

# kiv_add_fixture(NAME SOURCES f.c FLAGS -g -O0 [LANG C|CXX|ASM])
# An i386 test program compiled at build time with gcc -m32; the output lands
# in ${CMAKE_BINARY_DIR}/fixtures/NAME.  Flags are passed through as given,
# so one source can be built several times with different debug formats.
set(KIV_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures)
function(kiv_add_fixture name)
  cmake_parse_arguments(A "" "LANG" "SOURCES;FLAGS;DEPENDS" ${ARGN})
  set(compiler gcc)
  if(A_LANG STREQUAL "CXX")
    set(compiler g++)
  endif()
  set(srcs)
  foreach(s ${A_SOURCES})
    if(IS_ABSOLUTE ${s})
      list(APPEND srcs ${s})
    else()
      list(APPEND srcs ${CMAKE_SOURCE_DIR}/tests/fixtures/${s})
    endif()
  endforeach()
  add_custom_command(
    OUTPUT ${KIV_FIXTURE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KIV_FIXTURE_DIR}
    COMMAND ${compiler} -m32 ${A_FLAGS} -o ${KIV_FIXTURE_DIR}/${name} ${srcs}
    DEPENDS ${srcs} ${A_DEPENDS}
    COMMENT "i386 fixture ${name}"
    VERBATIM)
  add_custom_target(fixture_${name} ALL DEPENDS ${KIV_FIXTURE_DIR}/${name})
endfunction()

# kiv_add_fuzzer(NAME SECONDS N SOURCES fuzz.cc lib1.cc ... [SEEDS built files])
# A libFuzzer target built with clang under AddressSanitizer by the test itself
# (so the main build stays with g++), run for a bounded time as a CTest test.
# Seeds come from tests/fuzz/seeds/NAME (text seeds kept in the tree) and from
# SEEDS, files the build makes (compiled fixtures), so no binary is tracked.
# Only registered in the native build.
function(kiv_add_fuzzer name)
  cmake_parse_arguments(A "" "SECONDS" "SOURCES;SEEDS" ${ARGN})
  if(KIV_I386)
    return()
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS 30)
  endif()
  set(srcs)
  foreach(s ${A_SOURCES})
    if(IS_ABSOLUTE ${s})
      list(APPEND srcs ${s})
    else()
      list(APPEND srcs ${CMAKE_SOURCE_DIR}/${s})
    endif()
  endforeach()
  add_test(NAME fuzz.${name}
           COMMAND ${CMAKE_SOURCE_DIR}/tests/fuzz/run-fuzz.sh ${name} ${A_SECONDS}
                   ${CMAKE_BINARY_DIR}/fuzz ${CMAKE_SOURCE_DIR} ${srcs})
  string(REPLACE ";" ":" seeds "${A_SEEDS}")
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 900
                       ENVIRONMENT "FUZZ_SEED_FILES=${seeds}")
endfunction()
