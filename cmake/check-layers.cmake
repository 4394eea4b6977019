# Fails when a debugger module includes a header of a higher layer, or
# includes a project header other than by its path from the project root.
#
#   cmake -DROOT=project-root -DTREE=debugger -DLAYERS=base,command,...
#         -P check-layers.cmake
#
# A layer is a folder of TREE, and everything below it belongs to it; the
# layers are listed lowest first.  A source file or header may include the
# headers of its own layer and of the layers listed before it.  Quoted
# includes are written from the project root ("debugger/base/utils.h"), so
# that every include line shows the layer it reaches: one whose first
# folder is not a folder of the project root is refused.  A source file
# directly in TREE, or in a folder that is no layer, is refused too.

get_filename_component(ROOT "${ROOT}" ABSOLUTE)
string(REPLACE "," ";" layers "${LAYERS}")
set(rank 0)
foreach(layer ${layers})
  set(rank_of_${layer} ${rank})
  math(EXPR rank "${rank} + 1")
endforeach()

file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/${TREE}/*.cc" "${ROOT}/${TREE}/*.h"
     "${ROOT}/${TREE}/*.y")
if(NOT files)
  message(FATAL_ERROR "No sources under ${ROOT}/${TREE} to check")
endif()
list(SORT files)

set(failures "")
foreach(file ${files})
  string(REGEX REPLACE "^${TREE}/" "" below "${file}")
  string(REGEX MATCH "^[^/]+/" layer "${below}")
  string(REGEX REPLACE "/$" "" layer "${layer}")
  if(layer STREQUAL "" OR NOT DEFINED rank_of_${layer})
    string(APPEND failures "\n  ${file}: outside every layer folder (${LAYERS})")
    continue()
  endif()
  file(STRINGS "${ROOT}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(inc ${includes})
    string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" path "${inc}")
    string(REGEX MATCH "^[^/]+/" top "${path}")
    if(top STREQUAL "" OR NOT IS_DIRECTORY "${ROOT}/${top}")
      string(APPEND failures "\n  ${file}: includes \"${path}\", which is not written from the "
             "project root")
      continue()
    endif()
    if(NOT top STREQUAL "${TREE}/")
      continue()
    endif()
    string(REGEX REPLACE "^${TREE}/" "" target "${path}")
    string(REGEX MATCH "^[^/]+/" target_layer "${target}")
    string(REGEX REPLACE "/$" "" target_layer "${target_layer}")
    if(target_layer STREQUAL "" OR NOT DEFINED rank_of_${target_layer})
      string(APPEND failures "\n  ${file}: includes ${path}, which belongs to no layer")
    elseif(rank_of_${target_layer} GREATER rank_of_${layer})
      string(APPEND failures "\n  ${file} (layer ${layer}) includes ${path} of the higher "
             "layer ${target_layer}")
    endif()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the debugger's layers:${failures}")
endif()
