# Each pattern of a test binary's labelled groups must match a test, so that
# a renamed test cannot leave its group empty unnoticed. RUN is the binary
# (after its emulator, if any, the words separated by "|"), PATTERNS the
# patterns separated by colons.
string(REPLACE "|" ";" run "${RUN}")
string(REPLACE ":" ";" patterns "${PATTERNS}")
set(unmatched "")
foreach(pattern ${patterns})
  execute_process(COMMAND ${run} --gtest_list_tests "--gtest_filter=${pattern}"
                  OUTPUT_VARIABLE listed RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${run} --gtest_list_tests failed (${status})")
  endif()
  # The tests are the indented lines, under their suites.
  if(NOT listed MATCHES "\n  [^ ]")
    list(APPEND unmatched "${pattern}")
  endif()
endforeach()
if(unmatched)
  message(FATAL_ERROR "no test matches ${unmatched}: a test was renamed? (tests/CMakeLists.txt)")
endif()
