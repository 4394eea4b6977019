# Fails when a debugger module includes the header of a higher layer.
#
#   cmake -DSOURCE_DIR=dir -DLAYERS=base,command,... -DLAYER_base=a.cc,b.cc ...
#         -P check-layers.cmake
#
# A header belongs to the layer of the source file of the same name; a
# source file and its header may include the headers of their own layer
# and of the layers listed before it.

string(REPLACE "," ";" layers "${LAYERS}")
set(rank 0)
foreach(layer ${layers})
  string(REPLACE "," ";" files "${LAYER_${layer}}")
  foreach(src ${files})
    string(REGEX REPLACE "\\.cc$" "" module "${src}")
    set(rank_of_${module} ${rank})
    set(layer_of_${module} ${layer})
    list(APPEND modules ${module})
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

set(failures "")
foreach(module ${modules})
  foreach(ext .cc .h)
    set(file "${SOURCE_DIR}/${module}${ext}")
    if(NOT EXISTS "${file}")
      continue()
    endif()
    file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"debugger/")
    foreach(inc ${includes})
      string(REGEX REPLACE "^[^\"]*\"debugger/([^\"]+)\\.h\".*$" "\\1" target "${inc}")
      if(NOT DEFINED rank_of_${target})
        string(APPEND failures "\n  debugger/${module}${ext}: includes debugger/${target}.h, "
               "which belongs to no layer")
      elseif(rank_of_${target} GREATER rank_of_${module})
        string(APPEND failures "\n  debugger/${module}${ext} (layer ${layer_of_${module}}) includes "
               "debugger/${target}.h of the higher layer ${layer_of_${target}}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  message(FATAL_ERROR "Includes against the debugger's layers:${failures}")
endif()
