# Install layout and packages (CPack).
#
# Linux: the programs and render tools in bin/, their manual pages in
# share/man/man1/, README.md, LICENSE and the docs/ they link in
# share/doc/spinlab/, the viewer's desktop entry and icons in
# share/applications/ and share/icons/; a .tar.gz and a .deb whose
# dependencies dpkg-shlibdeps derives from the libraries the programs link.
# Windows: everything in one folder, the four .exe files beside README.md,
# LICENSE.txt and docs/, packed as a .zip. The programs are statically
# linked and there is no PATH convention to serve, so a bin/ folder would
# only put one more click between unpacking and running.
#
#   cmake --build --preset release --target package   # build/release/packages/
#   cmake --build --preset windows --target package   # build/windows/packages/
#
# The web build installs nothing: its page and tool are served from the build
# tree.

# Manual pages, made at build time from each Linux program's own --help and
# --version by help2man. A cross build cannot run its programs here, so it
# has none.
set(SPINLAB_MAN_PAGES OFF)
if(NOT WIN32 AND NOT EMSCRIPTEN AND NOT CMAKE_CROSSCOMPILING)
  find_program(SPINLAB_HELP2MAN help2man)
  find_program(SPINLAB_GZIP gzip)
  if(SPINLAB_HELP2MAN AND SPINLAB_GZIP)
    set(SPINLAB_MAN_PAGES ON)
  else()
    message(STATUS "help2man or gzip not found: the programs are built without manual pages (Debian: help2man)")
  endif()
endif()
# The page of a program target, share/man/man1/TARGET.1.gz; SUMMARY is its
# NAME line's description, and cmake/man/SECTIONS.h2m its examples and exit
# status.
function(spinlab_man_page target summary sections)
  if(NOT SPINLAB_MAN_PAGES)
    return()
  endif()
  set(page ${CMAKE_BINARY_DIR}/man/${target}.1.gz)
  set(include ${PROJECT_SOURCE_DIR}/cmake/man/${sections}.h2m)
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${SPINLAB_HELP2MAN} -DGZIP=${SPINLAB_GZIP}
            -DPROGRAM=$<TARGET_FILE:${target}> -DSUMMARY=${summary} -DINCLUDE=${include}
            -DOUTPUT=${page} -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake ${include}
    COMMENT "Manual page of ${target}" VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

if(EMSCRIPTEN)
  set(SPINLAB_INSTALL OFF)
  return()
endif()
set(SPINLAB_INSTALL ON)

include(GNUInstallDirs)
if(WIN32)
  set(SPINLAB_INSTALL_BINDIR .)
  set(SPINLAB_INSTALL_DOCDIR .)
  # Windows opens a file by its extension; a bare LICENSE opens nowhere.
  set(SPINLAB_LICENSE_NAME LICENSE.txt)
else()
  set(SPINLAB_INSTALL_BINDIR ${CMAKE_INSTALL_BINDIR})
  set(SPINLAB_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/spinlab)
  set(SPINLAB_LICENSE_NAME LICENSE)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${SPINLAB_INSTALL_DOCDIR}
        RENAME ${SPINLAB_LICENSE_NAME})
# The README with what it links: the pipeline guide and the pictures both
# show, in docs/ beside it as in the source tree. The Markdown files are
# shipped with their links to source files made plain text
# (cmake/package_docs.cmake), so that every link left leads to a file of the
# package.
file(GLOB_RECURSE SPINLAB_DOC_FILES RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
     ${PROJECT_SOURCE_DIR}/docs/*)
set(shipped README.md LICENSE ${SPINLAB_DOC_FILES})
set(packaged_docs)
foreach(doc README.md ${SPINLAB_DOC_FILES})
  get_filename_component(folder ${doc} DIRECTORY)
  if(doc MATCHES "\\.md$")
    set(packaged ${CMAKE_BINARY_DIR}/package-docs/${doc})
    add_custom_command(OUTPUT ${packaged}
      COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/${doc} -DFOLDER=${folder}
              "-DSHIPPED=${shipped}" -DRENAMED=LICENSE=${SPINLAB_LICENSE_NAME} -DOUTPUT=${packaged}
              -P ${PROJECT_SOURCE_DIR}/cmake/package_docs.cmake
      DEPENDS ${PROJECT_SOURCE_DIR}/${doc} ${PROJECT_SOURCE_DIR}/cmake/package_docs.cmake
      COMMENT "Packaged ${doc}" VERBATIM)
    list(APPEND packaged_docs ${packaged})
    install(FILES ${packaged} DESTINATION ${SPINLAB_INSTALL_DOCDIR}/${folder})
  else()
    install(FILES ${PROJECT_SOURCE_DIR}/${doc} DESTINATION ${SPINLAB_INSTALL_DOCDIR}/${folder})
  endif()
endforeach()
add_custom_target(spinlab-package-docs ALL DEPENDS ${packaged_docs})

# Package names carry version, system and processor:
# spinlab-1.0.0-linux-x86_64.tar.gz, spinlab_1.0.0_amd64.deb (Debian's own
# pattern), spinlab-1.0.0-windows-x86_64.zip.
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" SPINLAB_PACKAGE_SYSTEM)
if(SPINLAB_PACKAGE_SYSTEM MATCHES "^windows-(amd64|x64)$")
  set(SPINLAB_PACKAGE_SYSTEM windows-x86_64)
endif()

set(SPINLAB_DEFAULT_MAINTAINER "spinlab developers <spinlab@users.noreply.invalid>")
# A build tree configured before keeps the earlier placeholder in its cache;
# nobody chose it, so it gives way to the default.
if(SPINLAB_PACKAGE_MAINTAINER STREQUAL "the spinlab developers <spinlab@example.invalid>")
  set_property(CACHE SPINLAB_PACKAGE_MAINTAINER PROPERTY VALUE "${SPINLAB_DEFAULT_MAINTAINER}")
endif()
set(SPINLAB_PACKAGE_MAINTAINER "${SPINLAB_DEFAULT_MAINTAINER}"
    CACHE STRING "Maintainer field of the .deb (Name <address>)")

set(CPACK_PACKAGE_NAME spinlab)
set(CPACK_PACKAGE_VENDOR "the spinlab developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time software renderer: a turning torus knot in nine render modes")
# The .deb's long description: one line each, as dpkg shows them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Every image is drawn on the processor, with SSE span loops and fixed-point"
  "interpolation. The programs spinlab (SSE4.1) and spinlab-sse2 show the knot"
  "turning in a window; the render tools spinlab-render and spinlab-render-sse2"
  "write its frames as pictures, raw buffers or hashes.")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_PACKAGE_FILE_NAME spinlab-${PROJECT_VERSION}-${SPINLAB_PACKAGE_SYSTEM})
# The package target writes to packages/ in the build tree; cpack -B DIR
# writes to DIR instead.
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/packages)
# The programs carry their symbol tables; nothing in a package needs them.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
elseif(CMAKE_CROSSCOMPILING)
  # dpkg-shlibdeps reads the build machine's package database, which knows
  # nothing of another processor's libraries: a cross build gets the archive
  # only.
  set(CPACK_GENERATOR TGZ)
else()
  # The .deb needs dpkg-deb to pack it, dpkg-shlibdeps for its Depends and
  # file, by which CPack tells the programs from the other files. Without
  # them CPack would fail halfway; the package target makes the .tar.gz.
  set(missing)
  foreach(tool dpkg-deb dpkg-shlibdeps file)
    string(MAKE_C_IDENTIFIER "SPINLAB_${tool}" var)
    string(TOUPPER ${var} var)
    find_program(${var} ${tool})
    if(NOT ${var})
      list(APPEND missing ${tool})
    endif()
  endforeach()
  if(missing)
    list(JOIN missing ", " missing)
    message(STATUS "no .deb: ${missing} not found (Debian: dpkg-dev, file); the package target makes the .tar.gz only")
    set(CPACK_GENERATOR TGZ)
  else()
    set(CPACK_GENERATOR TGZ DEB)
  endif()
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${SPINLAB_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

include(CPack)
