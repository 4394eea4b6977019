# Writes the debugger's start-up sequence from the init.list files of its
# folders.
#
#   cmake -DLISTS=a/init.list;b/init.list -DOUTPUT=init-sequence.inc
#         -P init-sequence.cmake
#
# Each line of a list is "RANK NAME": NAME is an initialiser of a module
# in that folder (a function taking and returning nothing), RANK its place
# in the order of the whole debugger; '#' starts a comment.  The output has
# one KIV_INITIALIZER(NAME) line per initialiser, smallest rank first.  A
# rank or a name given twice, or a line of another form, stops the build.
# The file is only rewritten when its text changes.

set(failures "")
set(entries "")
foreach(list_file ${LISTS})
  file(STRINGS "${list_file}" lines)
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    string(REGEX REPLACE "#.*$" "" line "${line}")
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    if(NOT line MATCHES "^([0-9]+)[ \t]+([A-Za-z_][A-Za-z0-9_]*)$")
      string(APPEND failures "\n  ${list_file}:${n}: not \"RANK NAME\": ${line}")
      continue()
    endif()
    set(rank ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    if(DEFINED where_rank_${rank})
      string(APPEND failures "\n  ${list_file}:${n}: rank ${rank} is also given in "
             "${where_rank_${rank}}")
    endif()
    if(DEFINED where_name_${name})
      string(APPEND failures "\n  ${list_file}:${n}: ${name} is also listed in "
             "${where_name_${name}}")
    endif()
    set(where_rank_${rank} "${list_file}:${n}")
    set(where_name_${name} "${list_file}:${n}")
    # Zero-padded so that a text sort is the numeric order.
    string(LENGTH "${rank}" len)
    if(len GREATER 9)
      string(APPEND failures "\n  ${list_file}:${n}: rank ${rank} is too large")
      continue()
    endif()
    math(EXPR pad "9 - ${len}")
    string(REPEAT "0" ${pad} zeros)
    list(APPEND entries "${zeros}${rank} ${name}")
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "The debugger's initialiser lists:${failures}")
endif()

list(SORT entries)
string(CONCAT text "// The debugger's start-up sequence, made by the build from the init.list\n"
       "// file of each folder: edit those, not this.\n")
foreach(entry ${entries})
  string(REGEX REPLACE "^[0-9]+ " "" name "${entry}")
  string(APPEND text "KIV_INITIALIZER(${name})\n")
endforeach()
set(old "")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
