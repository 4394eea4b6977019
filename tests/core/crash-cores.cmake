# The crash fixtures and the i386 cores they leave, for every test folder.
#
# Each fixture tests/fixtures/crash-NAME.c is built with gcc -m32, run under
# qemu-i386 at build time, and leaves in ${KIV_FIXTURE_DIR}:
#   crash-NAME          the program
#   crash-NAME.core     the core qemu-i386 wrote when it crashed
#   crash-NAME.record   what the program printed about itself before it
#                       crashed (frames, registers, threads: see
#                       tests/fixtures/crash-record.h)
# The target crash_cores builds them all.  A test folder asks for the paths
# with kiv_crash_core(NAME CORE_VAR RECORD_VAR PROGRAM_VAR) and adds
# crash_cores to its dependencies (or just uses the paths: the build makes
# them before any test runs).
#
# The fixtures:
#   nested    main -> level1 -> level2 -> level3 reads address 0 (-O0)
#   omitfp    -O2 -fomit-frame-pointer, %ebp garbage at the fault: CFI only
#   abort     dies in the C library: fail() calls abort(), SIGABRT
#   signal    a SIGILL handler calls a function that reads address 0
#   recurse   10 000 recursive calls, then a read of address 0
#   threads   three threads, one status note each; the third crashes
# Beside them, tests/core makes crash-fpregs.core (no program), a core
# written through the object-file library's note writers with
# floating-point and extended floating-point notes.

set(KIV_CRASH_FIXTURES nested omitfp abort signal recurse threads)
# Position-dependent programs: their code lies where the symbol tables say,
# so the cores can be read without relocating the program.  Their debugging
# information is DWARF 2, which the debugger reads (the compiler's default
# is a later version).
set(_crash_common -fno-pie -no-pie -gdwarf-2 -gstrict-dwarf)
set(_crash_flags_nested -g -O0)
# Outgoing arguments are stored, not pushed, so %esp stays put in the body
# and the record can name its value at the fault.
set(_crash_flags_omitfp -g -O2 -fomit-frame-pointer -maccumulate-outgoing-args)
set(_crash_flags_abort -g -O0)
set(_crash_flags_signal -g -O0)
set(_crash_flags_recurse -g -O0)
set(_crash_flags_threads -g -O0 -pthread)

find_program(KIV_QEMU_I386 qemu-i386)
set(_crash_cores)
foreach(_n ${KIV_CRASH_FIXTURES})
  kiv_add_fixture(crash-${_n} SOURCES crash-${_n}.c FLAGS ${_crash_common} ${_crash_flags_${_n}}
                  DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/crash-record.h)
  if(KIV_QEMU_I386)
    add_custom_command(
      OUTPUT ${KIV_FIXTURE_DIR}/crash-${_n}.core ${KIV_FIXTURE_DIR}/crash-${_n}.record
      COMMAND sh ${CMAKE_SOURCE_DIR}/tests/core/make-crash-core.sh ${KIV_FIXTURE_DIR}/crash-${_n}
              ${KIV_FIXTURE_DIR} crash-${_n} ${KIV_QEMU_I386}
      DEPENDS ${KIV_FIXTURE_DIR}/crash-${_n} ${CMAKE_SOURCE_DIR}/tests/core/make-crash-core.sh
      COMMENT "i386 core of crash-${_n} under qemu-i386"
      VERBATIM)
    list(APPEND _crash_cores ${KIV_FIXTURE_DIR}/crash-${_n}.core)
  endif()
endforeach()
add_custom_target(crash_cores ALL DEPENDS ${_crash_cores})

# kiv_crash_core(NAME CORE_VAR RECORD_VAR PROGRAM_VAR): the paths of the
# crash fixture NAME (one of KIV_CRASH_FIXTURES).
function(kiv_crash_core name core_var record_var program_var)
  if(NOT name IN_LIST KIV_CRASH_FIXTURES)
    message(FATAL_ERROR "kiv_crash_core: no crash fixture ${name} (${KIV_CRASH_FIXTURES})")
  endif()
  set(${core_var} ${KIV_FIXTURE_DIR}/crash-${name}.core PARENT_SCOPE)
  set(${record_var} ${KIV_FIXTURE_DIR}/crash-${name}.record PARENT_SCOPE)
  set(${program_var} ${KIV_FIXTURE_DIR}/crash-${name} PARENT_SCOPE)
endfunction()
