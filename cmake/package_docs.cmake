# One Markdown file as a package ships it: every relative link to a file the
# package holds stays (renamed where the package renames the file), and
# every other one, to the sources, becomes its text and the file's name in
# the source tree, so that no link of the packaged docs leads nowhere.
#
#   cmake -DSOURCE=docs/pipeline.md -DFOLDER=docs -DSHIPPED="README.md;docs/modes.png;..."
#         -DRENAMED="LICENSE=LICENSE.txt;..." -DOUTPUT=OUT.md -P package_docs.cmake
#
# FOLDER is the file's folder in the source tree ("" at its top), SHIPPED the
# files the package holds by their paths there, RENAMED the ones it holds
# under another name.
cmake_minimum_required(VERSION 3.21)
foreach(var SOURCE FOLDER SHIPPED OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "package_docs.cmake: ${var} is not set")
  endif()
endforeach()
file(READ ${SOURCE} rest)
set(text "")
# [text](target) or ![text](target), the target with an optional #anchor.
set(link "\\[([^]]*)\\]\\(([^)#]*)(#[^)]*)?\\)")
while(rest MATCHES "${link}")
  set(whole "${CMAKE_MATCH_0}")
  set(label "${CMAKE_MATCH_1}")
  set(target "${CMAKE_MATCH_2}")
  set(anchor "${CMAKE_MATCH_3}")
  string(FIND "${rest}" "${whole}" at)
  string(SUBSTRING "${rest}" 0 ${at} before)
  string(LENGTH "${whole}" length)
  math(EXPR after "${at} + ${length}")
  string(SUBSTRING "${rest}" ${after} -1 rest)
  string(APPEND text "${before}")
  if(target STREQUAL "" OR target MATCHES "^[a-z]+:")
    # Within the file, or outside the package altogether.
    string(APPEND text "${whole}")
    continue()
  endif()
  if(FOLDER STREQUAL "")
    set(path "${target}")
  else()
    set(path "${FOLDER}/${target}")
  endif()
  cmake_path(NORMAL_PATH path)
  if(path IN_LIST SHIPPED)
    foreach(pair ${RENAMED})
      string(REPLACE "=" ";" pair "${pair}")
      list(GET pair 0 from)
      list(GET pair 1 to)
      if(path STREQUAL from)
        string(REGEX REPLACE "[^/]+$" "${to}" target "${target}")
      endif()
    endforeach()
    string(APPEND text "[${label}](${target}${anchor})")
  else()
    # A source file: its name in code type, after the text unless the text
    # is that name already (a picture's text is its description).
    string(REGEX REPLACE "!$" "" text "${text}")
    get_filename_component(name "${path}" NAME)
    string(REPLACE "`" "" bare "${label}")
    if(bare STREQUAL name)
      string(APPEND text "`${path}`")
    else()
      string(APPEND text "${label} (`${path}`)")
    endif()
  endif()
endwhile()
string(APPEND text "${rest}")
file(WRITE ${OUTPUT} "${text}")
