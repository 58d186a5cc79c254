# The writers velmora-render and the page's files share, free of Qt, so that
# both make the same bytes from the same code: the messages' table, the
# view's PNG, the GIF still and animated, the printed sheets as PDF (its
# text set by our own TrueType reader, its streams by zlib) and their holes
# as CSV and DXF; and of the command line, the reading of --animate. Included by
# tools/CMakeLists.txt and, in the web build, by web/CMakeLists.txt, where ZLIB::ZLIB, GIF::GIF and PkgConfig::DXFLIB are
# Debian's sources compiled to WebAssembly.
set(writers ${CMAKE_SOURCE_DIR}/tools)
add_library(render_writers STATIC ${writers}/files/render_texts.cpp ${writers}/encoders/view_png.cpp
            ${writers}/encoders/gif_writer.cpp ${writers}/encoders/printed_sheet.cpp
            ${writers}/encoders/hole_lists.cpp ${writers}/encoders/animation.cpp
            ${writers}/encoders/sheet_pdf.cpp ${writers}/encoders/truetype_font.cpp
            ${writers}/cli/animation_range.cpp)
if(NOT TARGET ZLIB::ZLIB)
  find_package(ZLIB REQUIRED)
endif()
target_include_directories(render_writers PUBLIC ${writers})
target_link_libraries(render_writers PUBLIC pattern_png pattern GIF::GIF PRIVATE PkgConfig::DXFLIB ZLIB::ZLIB)
# The pixel-to-colour-index loop of every frame is written to be vectorised,
# which -O2 of this GCC leaves undone.
set_source_files_properties(${writers}/encoders/gif_writer.cpp TARGET_DIRECTORY render_writers
                            PROPERTIES COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O3>)
