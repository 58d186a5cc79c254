# The Debian package of both programs, made by CPack's DEB generator from the
# same install rules as `cmake --install` (scripts/package.sh runs it). CPack
# is used rather than dpkg-deb by hand because it already knows the version,
# the install rules and the build's strip tool, and runs dpkg-shlibdeps on the
# staged binaries itself; what Debian wants beyond a plain install (stripped
# programs, gzipped man pages, the copyright file and the changelog) is done
# in the staging directory by a script that runs just before the archive is
# made.
if(VELMORA_CORE_ONLY OR EMSCRIPTEN)
  # Those builds install nothing.
  return()
endif()
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora-simulator)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The VelmoraSimulator developers")
set(VELMORA_PACKAGE_MAINTAINER "The VelmoraSimulator developers <velmora-simulator@example.org>"
    CACHE STRING "Maintainer field of the Debian package: name and mail address")
set(CPACK_PACKAGE_CONTACT "${VELMORA_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "moiré of two perforated sheets, in a window and on the command line")
set(CPACK_PACKAGE_DESCRIPTION [=[
VelmoraSimulator shows the moiré of two sheets with round holes on a square
or a hexagonal lattice, the second turned about the centre and shrunk toward
it. Three scroll bars set the rotation, the ratio and the size of the holes;
the picture is drawn either in merged colours or as the exclusive-or of the
two sheets, and can be copied to the clipboard as EMF, SVG or PNG.

velmora-render draws the same pictures without a window into PNG, EMF, SVG
and animated GIF files, the two sheets into a PDF to print on
transparencies, and prints the period and direction of the moiré fringes
as text or JSON.]=])

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the window loads at run time, which dpkg-shlibdeps cannot see in the
# binaries. Qt's platform plugins: the X11, offscreen and framebuffer ones
# come with libqt6gui6, which dpkg-shlibdeps does find. The Wayland plugin is
# only recommended, as without it Qt runs the window through XWayland. And the fonts that window/tform1.cpp puts in place of
# the form's Windows fonts: IPA Gothic for the Japanese labels, Liberation
# Serif and Sans for Times New Roman and Arial.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-ipafont-gothic, fonts-liberation | fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

# The source archive (`package_source`) must not sweep up the build trees.
set(CPACK_SOURCE_GENERATOR TXZ)
set(CPACK_SOURCE_IGNORE_FILES "/[.]git/" "/build[^/]*/")

# Debian policy wants stripped programs, man pages compressed with gzip -9n,
# and every package to carry its copyright and changelog under
# /usr/share/doc/<package>/; `cmake --install` into a prefix should get none
# of that (the build keeps its debugging information for the debugger and
# the profiler), so it is done only in the package's staging directory.
set(velmora_package_extras ${CMAKE_BINARY_DIR}/packaging)
file(WRITE ${velmora_package_extras}/copyright [=[
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: VelmoraSimulator

Files: *
Copyright: 2026 The VelmoraSimulator developers
License: Expat
 Permission is hereby granted, free of charge, to any person obtaining a copy
 of this software and associated documentation files (the "Software"), to deal
 in the Software without restriction, including without limitation the rights
 to use, copy, modify, merge, publish, distribute, sublicense, and/or sell
 copies of the Software, and to permit persons to whom the Software is
 furnished to do so, subject to the following conditions:
 .
 The above copyright notice and this permission notice shall be included in
 all copies or substantial portions of the Software.
 .
 THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR
 IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,
 FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE
 AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER
 LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
 OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE
 SOFTWARE.
]=])
file(CONFIGURE OUTPUT ${velmora_package_extras}/finish_staging.cmake CONTENT [=[
set(root "${CPACK_TEMPORARY_DIRECTORY}@CPACK_PACKAGING_INSTALL_PREFIX@")
if(NOT IS_DIRECTORY "${root}/bin")
  message(FATAL_ERROR "no staged programs under ${root}")
endif()
# Stripped as dh_strip does: the symbols and debugging information go, and
# so do the compiler's version notes, which lintian counts as unneeded.
file(GLOB programs "${root}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "@CMAKE_STRIP@" --remove-section=.comment --remove-section=.note "${program}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
find_program(gzip gzip REQUIRED)
# -n leaves the name and time out of the header, so the same page always
# compresses to the same bytes.
file(GLOB pages "${root}/share/man/man*/*.[1-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND "${gzip}" -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
set(doc "${root}/share/doc/@CPACK_PACKAGE_NAME@")
# file(COPY), as file(INSTALL) would put CPack's DESTDIR in front once more.
file(COPY "@velmora_package_extras@/copyright" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The date is the packaging time, or SOURCE_DATE_EPOCH for a reproducible build.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog" "@CPACK_PACKAGE_NAME@ (@PROJECT_VERSION@) unstable; urgency=medium

  * Release @PROJECT_VERSION@.

 -- @VELMORA_PACKAGE_MAINTAINER@  ${date}
")
execute_process(COMMAND "${gzip}" -9nf "${doc}/changelog" COMMAND_ERROR_IS_FATAL ANY)
]=] @ONLY)
set(CPACK_PRE_BUILD_SCRIPTS ${velmora_package_extras}/finish_staging.cmake)

include(CPack)
