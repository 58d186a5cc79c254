# zlib, giflib and dxflib for WebAssembly, compiled from Debian's sources of
# the very releases the native build links (scripts/web_sources.sh fetches
# and checks them; scripts/web.sh runs it before configuring), under the
# names the native build finds them by: ZLIB::ZLIB, GIF::GIF and
# PkgConfig::DXFLIB. Only what the writers call is compiled: deflate and its
# checksums (and compress2, which the PDF writer calls), the GIF encoder,
# the DXF writer.
enable_language(C)
set(VELMORA_DEBIAN_SOURCES ${CMAKE_BINARY_DIR}/_debian-sources CACHE PATH
    "Debian's sources of zlib, giflib and dxflib, unpacked by scripts/web_sources.sh")
foreach(package zlib giflib dxflib)
  if(NOT EXISTS ${VELMORA_DEBIAN_SOURCES}/${package}.unpacked)
    message(FATAL_ERROR "no Debian source of ${package} in ${VELMORA_DEBIAN_SOURCES}: "
                        "run scripts/web_sources.sh ${VELMORA_DEBIAN_SOURCES} (scripts/web.sh does)")
  endif()
  file(STRINGS ${VELMORA_DEBIAN_SOURCES}/${package}.unpacked release LIMIT_COUNT 1)
  message(STATUS "WebAssembly ${package}: Debian source ${release}")
endforeach()
set(zlib ${VELMORA_DEBIAN_SOURCES}/zlib)
set(giflib ${VELMORA_DEBIAN_SOURCES}/giflib)
set(dxflib ${VELMORA_DEBIAN_SOURCES}/dxflib/src)

# Their own code, not ours: compiled as their build compiles it, without our
# warnings, which they were never written to pass.
add_library(debian_zlib STATIC ${zlib}/adler32.c ${zlib}/compress.c ${zlib}/crc32.c ${zlib}/deflate.c ${zlib}/trees.c
            ${zlib}/zutil.c ${zlib}/inflate.c ${zlib}/inftrees.c ${zlib}/inffast.c)
target_include_directories(debian_zlib SYSTEM PUBLIC ${zlib})
add_library(debian_giflib STATIC ${giflib}/egif_lib.c ${giflib}/gif_err.c ${giflib}/gif_hash.c
            ${giflib}/gifalloc.c ${giflib}/openbsd-reallocarray.c)
target_include_directories(debian_giflib SYSTEM PUBLIC ${giflib})
add_library(debian_dxflib STATIC ${dxflib}/dl_dxf.cpp ${dxflib}/dl_writer_ascii.cpp)
# Included as <dxflib/dl_dxf.h>, as Debian installs the headers.
file(GLOB dxflib_headers ${dxflib}/*.h)
file(COPY ${dxflib_headers} DESTINATION ${CMAKE_BINARY_DIR}/debian_include/dxflib)
target_include_directories(debian_dxflib SYSTEM PUBLIC ${CMAKE_BINARY_DIR}/debian_include)
foreach(library debian_zlib debian_giflib debian_dxflib)
  target_compile_options(${library} PRIVATE -w)
endforeach()
add_library(ZLIB::ZLIB ALIAS debian_zlib)
add_library(GIF::GIF ALIAS debian_giflib)
add_library(PkgConfig::DXFLIB ALIAS debian_dxflib)
