# The tests of every mode, read by CTest with the tests (TEST_INCLUDE_FILES):
# the modes are those the render tool lists, so that a mode added to the
# mode table gets its tests with nothing written here. RENDER_SSE41,
# RENDER_SSE2, GEN_MODEL (empty when there is none), BUNNY_FILES,
# CMAKE_TOOL, SCRIPTS and WORK_DIR come from tests/CMakeLists.txt.

cmake_policy(PUSH)
cmake_policy(VERSION 3.21)

# The list itself, as a test: a tool that fails to list the modes fails here.
add_test(modes.listed_by_the_render_tool "${RENDER_SSE41}" --list-modes)
set_tests_properties(modes.listed_by_the_render_tool PROPERTIES
  PASS_REGULAR_EXPRESSION "^0 (same|varies) ")
execute_process(COMMAND "${RENDER_SSE41}" --list-modes OUTPUT_VARIABLE mode_list
                RESULT_VARIABLE listed ERROR_QUIET)
# "<mode> <same|varies> <name>", one line a mode.
set(mode_rows "")
if(listed EQUAL 0)
  string(REGEX MATCHALL "[0-9]+ (same|varies)" mode_rows "${mode_list}")
endif()
set(modes "")
foreach(row ${mode_rows})
  string(REPLACE " " ";" row "${row}")
  list(GET row 0 mode)
  list(APPEND modes ${mode})
endforeach()

# The knot with 100 times its faces (1200 rings of 120 sides, several 3DS
# objects), on one thread and on every core, hash for hash, one test a mode.
if(GEN_MODEL)
  foreach(mode ${modes})
    add_test(big_model.mode${mode}.every_core_equals_one_thread "${CMAKE_TOOL}"
      "-DGEN_MODEL=${GEN_MODEL}" "-DRENDER=${RENDER_SSE41}"
      -DRINGS=1200 -DSIDES=120 -DMODE=${mode} -DFRAMES=0..7 -DSIZE=1920x1080
      "-DWORK_DIR=${WORK_DIR}" -P "${SCRIPTS}/big_model.cmake")
    set_tests_properties(big_model.mode${mode}.every_core_equals_one_thread PROPERTIES LABELS heavy TIMEOUT 900)
  endforeach()
endif()

# Whole-turn parity between the two builds, one test per mode and zoom so
# that CTest spreads them over the cores: SSE4.1 on one thread against SSE2
# drawn in bands, on 2, 3 or 8 threads or 8 with one-row bands in turn.
# Labelled heavy: the sanitizer lane runs the sweep test instead.
set(drawings "2|" "3|" "8|" "8|1")
set(drawing_index 0)
foreach(mode ${modes})
  foreach(zoom none ++++++++++ ----------)
    list(LENGTH drawings drawing_count)
    math(EXPR pick "${drawing_index} % ${drawing_count}")
    list(GET drawings ${pick} drawing)
    math(EXPR drawing_index "${drawing_index} + 1")
    string(REPLACE "|" ";" drawing "${drawing};")
    list(GET drawing 0 threads)
    list(GET drawing 1 band_rows)
    if(zoom STREQUAL "none")
      set(zname initial)
    elseif(zoom MATCHES "\\+")
      set(zname in10)
    else()
      set(zname out10)
    endif()
    add_test(parity.mode${mode}.${zname} "${CMAKE_TOOL}"
      "-DRENDER_SSE41=${RENDER_SSE41}" "-DRENDER_SSE2=${RENDER_SSE2}"
      -DMODE=${mode} -DZOOM_KEYS=${zoom} -DTHREADS=${threads} -DBAND_ROWS=${band_rows}
      -P "${SCRIPTS}/build_parity.cmake")
    set_tests_properties(parity.mode${mode}.${zname} PROPERTIES LABELS "heavy;parity_mode${mode}" TIMEOUT 900)
  endforeach()
  # The bunny of the npm test data, fitted: 64 frames, the SSE2 build on 4
  # threads in one-row bands.
  add_test(parity.mode${mode}.bunny "${CMAKE_TOOL}"
    "-DRENDER_SSE41=${RENDER_SSE41}" "-DRENDER_SSE2=${RENDER_SSE2}"
    "-DBUNNY_FILES=${BUNNY_FILES}" "-DSCRATCH=${WORK_DIR}/bunny-mode${mode}"
    -DMODE=${mode} -DZOOM_KEYS=none -DTHREADS=4 -DBAND_ROWS=1 -DFRAMES=0..63
    -P "${SCRIPTS}/build_parity.cmake")
  set_tests_properties(parity.mode${mode}.bunny PROPERTIES LABELS "heavy;parity_mode${mode}" TIMEOUT 900)
  # Other pictures: an odd one over the whole turn, a large one over its
  # first 16 frames.
  foreach(sizing "333x201|0..255" "1920x1080|0..15")
    string(REPLACE "|" ";" sizing "${sizing}")
    list(GET sizing 0 size)
    list(GET sizing 1 frames)
    add_test(parity.mode${mode}.size${size} "${CMAKE_TOOL}"
      "-DRENDER_SSE41=${RENDER_SSE41}" "-DRENDER_SSE2=${RENDER_SSE2}"
      -DMODE=${mode} -DZOOM_KEYS=none -DTHREADS=8 -DBAND_ROWS=3 -DFRAMES=${frames}
      -DSIZE=${size} -P "${SCRIPTS}/build_parity.cmake")
    set_tests_properties(parity.mode${mode}.size${size} PROPERTIES LABELS "heavy;parity_mode${mode}" TIMEOUT 900)
  endforeach()
endforeach()

cmake_policy(POP)
