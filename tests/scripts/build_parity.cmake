# Both builds must give identical colour and depth buffers for one mode and
# one zoom (MODE, ZOOM_KEYS): FRAMES (every frame 0..255 by default), with
# the stored lights and with one Tab seed, the SSE4.1 build drawing each frame
# whole on one thread and the SSE2 build in bands on THREADS threads
# (BAND_ROWS rows a band, or the default), in a picture of SIZE (WxH, or the
# default). CTest runs one instance per mode and zoom, and per size.
#
# With BUNNY_FILES (spinlab-bunny-files) the model is the bunny of the npm
# test data, as OBJ and fitted, written into SCRATCH first.
if(NOT FRAMES)
  set(FRAMES 0..255)
endif()
set(model "")
if(BUNNY_FILES)
  include(${CMAKE_CURRENT_LIST_DIR}/bunny_files.cmake)
  write_bunny_files()
  set(model --model ${SCRATCH}/bunny.obj --fit)
endif()
set(failures 0)
foreach(tab "" "12345")
  set(args --mode ${MODE} --frames ${FRAMES} --hash ${model})
  if(SIZE)
    list(APPEND args --size ${SIZE})
  endif()
  if(NOT ZOOM_KEYS STREQUAL "none")
    list(APPEND args --zoom-keys ${ZOOM_KEYS})
  endif()
  if(NOT tab STREQUAL "")
    list(APPEND args --tab ${tab})
  endif()
  set(banded --threads ${THREADS})
  if(BAND_ROWS)
    list(APPEND banded --band-rows ${BAND_ROWS})
  endif()
  execute_process(COMMAND ${RENDER_SSE41} ${args} --threads 1 OUTPUT_VARIABLE out41 RESULT_VARIABLE rc41)
  execute_process(COMMAND ${RENDER_SSE2} ${args} ${banded} OUTPUT_VARIABLE out2 RESULT_VARIABLE rc2)
  if(NOT rc41 EQUAL 0 OR NOT rc2 EQUAL 0)
    message(SEND_ERROR "render failed (${rc41}, ${rc2}) for: ${args}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT out41 STREQUAL out2)
    message(SEND_ERROR "builds differ for: ${args}")
    math(EXPR failures "${failures} + 1")
  endif()
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "the SSE4.1 and SSE2 builds differ in ${failures} runs")
endif()
message(STATUS "builds agree: mode ${MODE}, zoom keys ${ZOOM_KEYS}, frames ${FRAMES} ${SIZE}, 2 light sets, ${THREADS} threads ${model}")
