# A knot of many faces (GEN_MODEL with RINGS and SIDES) drawn by the render
# tool (RENDER) in MODE in a picture of SIZE: the same hashes on one thread
# and on every core, frame for frame (FRAMES).
set(model ${WORK_DIR}/knot-${RINGS}x${SIDES}-mode${MODE}.3ds)
execute_process(COMMAND ${GEN_MODEL} --rings ${RINGS} --sides ${SIDES} ${model}
                RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "spinlab-gen-model --rings ${RINGS} --sides ${SIDES} failed (${generated})")
endif()
foreach(mode ${MODE})
  set(args --model ${model} --mode ${mode} --frames ${FRAMES} --size ${SIZE} --hash)
  execute_process(COMMAND ${RENDER} ${args} --threads 1 OUTPUT_VARIABLE one RESULT_VARIABLE rcOne)
  execute_process(COMMAND ${RENDER} ${args} OUTPUT_VARIABLE all RESULT_VARIABLE rcAll)
  if(NOT rcOne EQUAL 0 OR NOT rcAll EQUAL 0)
    message(FATAL_ERROR "render failed (one thread ${rcOne}, every core ${rcAll}) for: ${args}")
  endif()
  if(one STREQUAL "" OR NOT one STREQUAL all)
    message(FATAL_ERROR "every core differs from one thread for: ${args}")
  endif()
endforeach()
file(REMOVE ${model})
message(STATUS "${RINGS} x ${SIDES} rings and sides at ${SIZE}: every core equals one thread in mode ${MODE}")
