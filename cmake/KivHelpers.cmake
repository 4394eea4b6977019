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
    # Every unit test includes GoogleTest and the same few standard headers;
    # parsing them is most of a test file's compile time, so they are
    # precompiled once and the header is reused by every test program.
    # The carrier is an executable, like the tests, so that the header is
    # compiled with the same code model (-fPIE) they use.
    add_executable(kiv_test_pch ${CMAKE_SOURCE_DIR}/tests/support/test-pch.cc)
    target_link_libraries(kiv_test_pch PRIVATE GTest::gtest_main)
    set_target_properties(kiv_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY
                          ${CMAKE_BINARY_DIR}/tests/support)
    # A test's own code is compiled without optimisation and with line
    # tables only: the code under test comes from the libraries, built as
    # they ship, and the assertion macros cost twice as long to compile
    # optimised as they save in running.
    target_compile_options(kiv_test_pch PRIVATE -O0 -g1)
    # Every test program's private temporary folder (test-tmpdir.cc).
    add_library(kiv_test_tmpdir OBJECT ${CMAKE_SOURCE_DIR}/tests/support/test-tmpdir.cc)
    target_precompile_headers(kiv_test_pch PRIVATE <gtest/gtest.h> <string> <vector> <cstring>
                              <cstdlib> <cstdio> <memory> <map> <set> <functional> <algorithm>)
  endif()
endmacro()

# kiv_add_gtest(NAME SOURCES a.cc b.cc LIBS lib1 lib2 [OPTIMIZED])
# One GoogleTest program, its cases registered with CTest.  OPTIMIZED
# compiles the test's own code as the libraries are compiled, for tests
# that do heavy work themselves (parsing large oracle listings), which
# unoptimised would run many times slower, above all under qemu-i386.
function(kiv_add_gtest name)
  cmake_parse_arguments(A "OPTIMIZED" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_LIBS} kiv_test_tmpdir GTest::gtest_main)
  if(NOT A_OPTIMIZED)
    target_compile_options(${name} PRIVATE -O0 -g1)
    # The shared header is only valid for code compiled with the same
    # macros; a library that makes its users use 64-bit file offsets
    # changes what the standard headers declare.
    set(reuse_pch ON)
    foreach(lib ${A_LIBS})
      if(TARGET ${lib})
        get_target_property(defs ${lib} INTERFACE_COMPILE_DEFINITIONS)
        if(defs MATCHES "_FILE_OFFSET_BITS")
          set(reuse_pch OFF)
        endif()
      endif()
    endforeach()
    if(reuse_pch)
      target_precompile_headers(${name} REUSE_FROM kiv_test_pch)
    endif()
    # A program's test files are compiled as one unit (eight files at a
    # time): they include the same large headers, whose parsing is most of
    # each file's time.  Helpers a file keeps to itself therefore need
    # names of their own across the program's files.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/bin)
  # Each test program links the libraries' full debugging information;
  # compressed, the two builds' test programs take half the disk.
  target_link_options(${name} PRIVATE -Wl,--compress-debug-sections=zlib)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
                       PROPERTIES LABELS unit)
endfunction()

# kiv_add_fixture(NAME SOURCES f.c FLAGS -g -O0 [LANG C|CXX|ASM])
# An i386 test program compiled at build time with gcc -m32; the output lands
# in ${CMAKE_BINARY_DIR}/fixtures/NAME.  Flags are passed through as given,
# so one source can be built several times with different debug formats.
set(KIV_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures)
set(KIV_FIXTURE_CACHE ${CMAKE_SOURCE_DIR}/build-fixture-cache CACHE PATH
    "Fixtures compiled once for every build tree of this checkout")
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
  # A fixture made only from sources is compiled once for both build trees
  # (through the cache shared beside them); one that uses what its tree
  # built is compiled by its tree.
  string(FIND "${A_FLAGS}" "${CMAKE_BINARY_DIR}" tree_path)
  if(A_DEPENDS OR NOT tree_path EQUAL -1)
    set(compile ${compiler} -m32 ${A_FLAGS} -o ${KIV_FIXTURE_DIR}/${name} ${srcs})
  else()
    set(compile ${CMAKE_SOURCE_DIR}/tests/support/fixture-cache.sh ${KIV_FIXTURE_CACHE}
                ${KIV_FIXTURE_DIR}/${name} ${compiler} -m32 ${A_FLAGS} ${srcs})
  endif()
  add_custom_command(
    OUTPUT ${KIV_FIXTURE_DIR}/${name}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${KIV_FIXTURE_DIR}
    COMMAND ${compile}
    DEPENDS ${srcs} ${A_DEPENDS}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/fixtures
    COMMENT "i386 fixture ${name}"
    VERBATIM)
  add_custom_target(fixture_${name} ALL DEPENDS ${KIV_FIXTURE_DIR}/${name})
endfunction()

# Fuzz targets (native build only): libFuzzer programs built with clang
# under AddressSanitizer and UBSan, so the main build stays with g++.
#
# kiv_add_fuzzer(NAME SECONDS N SOURCES fuzz.cc lib1.cc ... [SEEDS built files]
#                [ENVIRONMENT VAR=VALUE...] [MAX_LEN N] [NO_LEAKS])
# records a target; kiv_fuzz_finalize(), called once after every test folder,
# makes the build rules.  Every source file is compiled once into a shared
# directory of objects however many targets link it, and the targets are
# linked by the build, so a fuzz test only runs its program.  Seeds come from
# tests/fuzz/seeds/NAME (text seeds kept in the tree) and from SEEDS, files
# the build makes (compiled fixtures), so no binary is tracked.  SOURCES may
# also name libraries to link (a path ending in .so or .a).  N is the run's
# length when FUZZ_SECONDS=long; by default every target runs briefly (see
# tests/fuzz/run-fuzz.sh).
function(kiv_add_fuzzer name)
  cmake_parse_arguments(A "NO_LEAKS" "SECONDS;MAX_LEN" "SOURCES;SEEDS;ENVIRONMENT" ${ARGN})
  if(KIV_I386)
    return()
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS 30)
  endif()
  set(srcs)
  foreach(s ${A_SOURCES})
    if(IS_ABSOLUTE ${s} OR NOT s MATCHES "\\.(c|cc|cpp)$")
      list(APPEND srcs ${s})
    else()
      list(APPEND srcs ${CMAKE_SOURCE_DIR}/${s})
    endif()
  endforeach()
  set_property(GLOBAL APPEND PROPERTY KIV_FUZZERS ${name})
  set_property(GLOBAL PROPERTY KIV_FUZZ_${name}_SOURCES ${srcs})
  set_property(GLOBAL PROPERTY KIV_FUZZ_${name}_SECONDS ${A_SECONDS})
  set_property(GLOBAL PROPERTY KIV_FUZZ_${name}_SEEDS ${A_SEEDS})
  set_property(GLOBAL PROPERTY KIV_FUZZ_${name}_ENVIRONMENT ${A_ENVIRONMENT})
  set_property(GLOBAL PROPERTY KIV_FUZZ_${name}_MAX_LEN "${A_MAX_LEN}")
  set_property(GLOBAL PROPERTY KIV_FUZZ_${name}_NO_LEAKS "${A_NO_LEAKS}")
endfunction()

# kiv_debugger_fuzz_sources(VAR): every source of the debugger and the
# libraries beneath it, for fuzz targets that start the whole debugger.
function(kiv_debugger_fuzz_sources var)
  file(GLOB_RECURSE dbg CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/debugger/*.cc)
  list(REMOVE_ITEM dbg ${CMAKE_SOURCE_DIR}/debugger/front/main.cc)
  file(GLOB libs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/decoder/*.cc ${CMAKE_SOURCE_DIR}/kox/*.cc
       ${CMAKE_SOURCE_DIR}/utility/*.cc ${CMAKE_SOURCE_DIR}/cordovan/*.cc)
  # The generated Ada grammar.
  list(APPEND libs ${CMAKE_BINARY_DIR}/debugger/ada-exp.cc)
  set(${var} ${dbg} ${libs} ${CMAKE_BINARY_DIR}/debugger/c-exp.cc
      ${CMAKE_BINARY_DIR}/debugger/f-exp.cc ${CMAKE_BINARY_DIR}/debugger/p-exp.cc
      ${CMAKE_BINARY_DIR}/debugger/m2-exp.cc ncurses tinfo m dl PARENT_SCOPE)
endfunction()

# The build rules of every recorded fuzz target, made in one directory so
# that the shared objects have one rule each.
function(kiv_fuzz_finalize)
  get_property(fuzzers GLOBAL PROPERTY KIV_FUZZERS)
  if(KIV_I386 OR NOT fuzzers)
    return()
  endif()
  find_program(KIV_FUZZ_CXX clang++)
  if(NOT KIV_FUZZ_CXX)
    message(FATAL_ERROR "clang++ is needed for the fuzz targets: install the Debian package clang "
                        "(setup.sh does)")
  endif()
  set(out ${CMAKE_BINARY_DIR}/fuzz)
  set(objdir ${out}/objs)
  # Line tables are enough for the sanitizers' reports and cost far less
  # to compile than full debugging information.  Unoptimised objects
  # compile in half the time, which suits the short runs of the test
  # suite; long runs may want -DKIV_FUZZ_OPTIMIZE=-O1.
  set(KIV_FUZZ_OPTIMIZE -O0 CACHE STRING "Optimisation of the fuzz targets' objects")
  set(flags -std=c++20 ${KIV_FUZZ_OPTIMIZE} -gline-tables-only -fsanitize=fuzzer-no-link,address,undefined
            -fno-sanitize-recover=undefined -w -I${CMAKE_SOURCE_DIR} -I${CMAKE_BINARY_DIR})
  set(made)
  foreach(name ${fuzzers})
    get_property(srcs GLOBAL PROPERTY KIV_FUZZ_${name}_SOURCES)
    set(objs)
    set(libs)
    foreach(src ${srcs})
      if(NOT src MATCHES "\\.(c|cc|cpp)$")
        if(src MATCHES "^/")
          list(APPEND libs ${src})
        else()
          list(APPEND libs -l${src})
        endif()
        continue()
      endif()
      string(FIND "${src}" "${CMAKE_BINARY_DIR}/" in_build)
      if(in_build EQUAL 0)
        file(RELATIVE_PATH rel ${CMAKE_BINARY_DIR} ${src})
        set(rel "built/${rel}")
      else()
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
      endif()
      string(REPLACE "/" "_" key "${rel}")
      set(obj ${objdir}/${key}.o)
      if(NOT key IN_LIST made)
        list(APPEND made ${key})
        add_custom_command(
          OUTPUT ${obj}
          COMMAND ${KIV_FUZZ_CXX} ${flags} -MD -MF ${obj}.d -c ${src} -o ${obj}
          DEPENDS ${src}
          DEPFILE ${obj}.d
          COMMENT "Fuzz object ${rel}"
          VERBATIM)
      endif()
      list(APPEND objs ${obj})
    endforeach()
    add_custom_command(
      OUTPUT ${out}/${name}
      COMMAND ${KIV_FUZZ_CXX} -fsanitize=fuzzer,address,undefined -o ${out}/${name} ${objs} ${libs}
      DEPENDS ${objs}
      COMMENT "Linking fuzz target ${name}"
      VERBATIM)
    add_custom_target(fuzz_${name} ALL DEPENDS ${out}/${name})
    # Sources the build generates (the expression grammar, the start-up
    # sequence) come first.
    if(TARGET debugger_symbols_objects)
      add_dependencies(fuzz_${name} debugger_symbols_objects debugger_init_sequence)
    endif()

    get_property(secs GLOBAL PROPERTY KIV_FUZZ_${name}_SECONDS)
    get_property(seeds GLOBAL PROPERTY KIV_FUZZ_${name}_SEEDS)
    get_property(envs GLOBAL PROPERTY KIV_FUZZ_${name}_ENVIRONMENT)
    get_property(max_len GLOBAL PROPERTY KIV_FUZZ_${name}_MAX_LEN)
    get_property(no_leaks GLOBAL PROPERTY KIV_FUZZ_${name}_NO_LEAKS)
    string(REPLACE ";" ":" seeds "${seeds}")
    set(opts)
    if(max_len)
      list(APPEND opts -max_len=${max_len})
    endif()
    if(no_leaks)
      list(APPEND opts -detect_leaks=0)
    endif()
    add_test(NAME fuzz.${name}
             COMMAND ${CMAKE_SOURCE_DIR}/tests/fuzz/run-fuzz.sh ${name} ${secs} ${out}
                     ${CMAKE_SOURCE_DIR} ${opts})
    set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 900
                         ENVIRONMENT "FUZZ_SEED_FILES=${seeds}")
    if(envs)
      set_property(TEST fuzz.${name} APPEND PROPERTY ENVIRONMENT ${envs})
    endif()
  endforeach()
endfunction()
