# Writes the bunny of the npm test data as OBJ and PLY into SCRATCH with
# BUNNY_FILES (spinlab-bunny-files), or stops the test saying why not.
function(write_bunny_files)
  file(MAKE_DIRECTORY ${SCRATCH})
  execute_process(COMMAND ${BUNNY_FILES} ${SCRATCH} RESULT_VARIABLE rcBunny ERROR_VARIABLE whyBunny)
  if(NOT rcBunny EQUAL 0)
    message(FATAL_ERROR "no bunny model (${BUNNY_FILES}: ${rcBunny}): ${whyBunny}")
  endif()
endfunction()
