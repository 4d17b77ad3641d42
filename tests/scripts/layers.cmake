# Every folder of the renderer includes only itself and the folders below
# it: the instruction-set floor (isa) under everything, the render state
# above it, then the model, lighting and the rasterizers, the frame driver
# above those, and the shells and tools on top. The shells know the frame
# through its public face alone, and the tools (the benchmarks among them)
# through that and its hooks; only the tests reach inside. SOURCE_DIR is the
# project.
cmake_policy(SET CMP0057 NEW)
set(allowed_isa isa)
set(allowed_state isa state)
set(allowed_model isa state model)
set(allowed_lighting isa state model lighting)
set(allowed_raster isa state raster)
set(allowed_frame isa state model lighting raster frame)
set(allowed_app isa state model lighting raster frame app)
set(allowed_tools isa state model lighting raster frame app tools common render)
set(frame_face_app frame.h)
set(frame_face_tools frame.h frame_hooks.h)
set(faults "")
foreach(folder isa state model lighting raster frame app tools)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    file(RELATIVE_PATH where ${SOURCE_DIR} ${source})
    file(STRINGS ${source} includes REGEX "^#include \"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([a-z_]+)/([^\"]*)\".*" "\\1;\\2" path "${line}")
      list(GET path 0 included)
      list(GET path 1 header)
      if(NOT included IN_LIST allowed_${folder})
        list(APPEND faults "${where} includes ${included}/")
      elseif(included STREQUAL "frame" AND DEFINED frame_face_${folder}
             AND NOT header IN_LIST frame_face_${folder})
        list(APPEND faults "${where} includes frame/${header}, behind the frame's face")
      endif()
    endforeach()
  endforeach()
endforeach()

# Inside frame/ the files include one way too, from the public face down to
# the pool and the leaves, so that no call runs back up: a file includes only
# the files of its own layer and the layers below it.
set(frame_layers
  "frame.h render_frame.cpp"
  "banded_frame.h banded_frame.cpp"
  "frame_internal.h frame.cpp turn_angles.h"
  "mode_row.h modes.cpp"
  "modes.h"
  "workers.h workers.cpp cpus.h cpus.cpp"
  "frame_hooks.h limits.h clock.h")
set(layer 0)
foreach(files ${frame_layers})
  string(REPLACE " " ";" files "${files}")
  foreach(file ${files})
    set(layer_of_${file} ${layer})
  endforeach()
  math(EXPR layer "${layer} + 1")
endforeach()
file(GLOB frame_files RELATIVE ${SOURCE_DIR}/frame ${SOURCE_DIR}/frame/*.h ${SOURCE_DIR}/frame/*.cpp)
foreach(file ${frame_files})
  if(NOT DEFINED layer_of_${file})
    list(APPEND faults "frame/${file} is in no layer of frame/ (tests/scripts/layers.cmake)")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/frame/${file} includes REGEX "^#include \"frame/")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"frame/([^\"]+)\".*" "\\1" header "${line}")
    if(NOT DEFINED layer_of_${header})
      list(APPEND faults "frame/${file} includes frame/${header}, which is in no layer")
    elseif(layer_of_${header} LESS layer_of_${file})
      list(APPEND faults "frame/${file} includes frame/${header}, a layer above it")
    endif()
  endforeach()
endforeach()
if(faults)
  string(REPLACE ";" "\n  " faults "${faults}")
  message(FATAL_ERROR "includes that point upwards or behind the frame's face:\n  ${faults}")
endif()
message(STATUS "every include points downwards")
