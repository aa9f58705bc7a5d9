# Zephlink's pictures, drawn from the SVG artwork in res/artwork at build time, at 1x and 2x,
# into the program's resources (:/artwork/NAME.png and NAME@2x.png). The program itself needs no
# SVG renderer: nothing is parsed or drawn at start-up, and Qt Svg is not loaded.
#
# Each entry: NAME=FILE:X,Y,W,H:WIDTHxHEIGHT, the part X,Y,W,H of FILE ("-": all of it).
set(ZL_ARTWORK_DIR ${CMAKE_SOURCE_DIR}/res/artwork)
set(ZL_PICTURES)
# The toolbar strip: ten 32 x 32 cells side by side.
foreach(cell RANGE 9)
  math(EXPR x "${cell} * 32")
  list(APPEND ZL_PICTURES toolbar_${cell}=toolbar_strip.svg:${x},0,32,32:32x32)
endforeach()
foreach(rating RANGE 7)
  list(APPEND ZL_PICTURES shield_${rating}=shield_${rating}.svg:-:16x16)
endforeach()
list(APPEND ZL_PICTURES
  logo=logo.svg:-:64x32
  zephlink_16=zephlink.svg:-:16x16
  zephlink_32=zephlink.svg:-:32x32
  zephlink_64=zephlink.svg:-:64x64
  hand_cursor=hand_cursor.svg:-:32x32)

add_executable(zl_render_artwork ${CMAKE_SOURCE_DIR}/res/render_artwork.cpp)
target_link_libraries(zl_render_artwork PRIVATE Qt6::Gui Qt6::Svg)

set(ZL_PICTURE_ROOT ${CMAKE_BINARY_DIR}/pictures)
set(picture_pngs)
set(picture_svgs)
set(qrc_lines)
foreach(entry ${ZL_PICTURES})
  string(REGEX MATCH "^([a-z0-9_]+)=([^:]+):" _ "${entry}")
  set(name ${CMAKE_MATCH_1})
  list(APPEND picture_svgs ${ZL_ARTWORK_DIR}/${CMAKE_MATCH_2})
  foreach(suffix "" "@2x")
    list(APPEND picture_pngs ${ZL_PICTURE_ROOT}/artwork/${name}${suffix}.png)
    string(APPEND qrc_lines "    <file>artwork/${name}${suffix}.png</file>\n")
  endforeach()
endforeach()
list(REMOVE_DUPLICATES picture_svgs)
add_custom_command(OUTPUT ${picture_pngs}
  COMMAND zl_render_artwork ${ZL_ARTWORK_DIR} ${ZL_PICTURE_ROOT}/artwork ${ZL_PICTURES}
  DEPENDS zl_render_artwork ${picture_svgs}
  COMMENT "Drawing the pictures from the artwork")
file(WRITE ${ZL_PICTURE_ROOT}/zephlink.qrc.in
  "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n  <qresource prefix=\"/\">\n${qrc_lines}  </qresource>\n</RCC>\n")
configure_file(${ZL_PICTURE_ROOT}/zephlink.qrc.in ${ZL_PICTURE_ROOT}/zephlink.qrc COPYONLY)
# The resource keeps the name "zephlink", which InitResources() registers.
qt_add_resources(ZL_PICTURE_SOURCES ${ZL_PICTURE_ROOT}/zephlink.qrc)
