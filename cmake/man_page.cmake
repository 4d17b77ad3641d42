# One manual page from a program's own --help and --version, made with
# help2man so that it cannot drift from the option table, and gzipped the
# Debian way (-9n: no name or time stamp in the gzip header).
#
#   cmake -DHELP2MAN=... -DGZIP=... -DPROGRAM=... -DSUMMARY=... -DINCLUDE=FILE.h2m
#         -DOUTPUT=PAGE.1.gz -P man_page.cmake
#
# help2man names the page after the program's --version line, not its path.
# INCLUDE holds the sections the help text has no room for (EXAMPLES, EXIT
# STATUS), with @NAME@ for the program's name, so that one file serves a
# program's SSE4.1 and SSE2 builds. The one thing of the build machine in
# the help text, the number of CPUs behind "the CPUs this process may use",
# is left out.
foreach(var HELP2MAN GZIP PROGRAM SUMMARY INCLUDE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "man_page.cmake: ${var} is not set")
  endif()
endforeach()
set(page "${OUTPUT}.roff")
get_filename_component(folder ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${folder})
get_filename_component(NAME ${PROGRAM} NAME_WE)
configure_file(${INCLUDE} ${page}.h2m @ONLY)
execute_process(COMMAND ${HELP2MAN} --no-info --name=${SUMMARY} --include=${page}.h2m
                        --output=${page} ${PROGRAM}
                RESULT_VARIABLE made ERROR_VARIABLE why)
if(NOT made EQUAL 0)
  message(FATAL_ERROR "help2man ${PROGRAM} failed (${made}): ${why}")
endif()
file(READ ${page} text)
string(REGEX REPLACE "may use, [0-9]+ here" "may use" text "${text}")
# help2man takes only "Usage:" for the synopsis; the programs' help says "usage:".
string(REGEX REPLACE "\\.SH DESCRIPTION\nusage: ([^ \n]+) ([^\n]*)\n"
       ".SH SYNOPSIS\n.B \\1\n\\2\n.SH DESCRIPTION\n" text "${text}")
file(WRITE ${page} "${text}")
execute_process(COMMAND ${GZIP} -9n -c ${page} OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE packed)
file(REMOVE ${page} ${page}.h2m)
if(NOT packed EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "gzip ${page} failed (${packed})")
endif()
