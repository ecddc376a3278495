# The sample's escape room "~A11", entered from the opening scene (its
# script scripts/A11.fsa is assembled with the others): the item table
# "etc/item.dat", the two views "@hall" and "@desk" with their hit areas,
# the two move frames between them, the lamp, key and ribbon objects, the
# lamp's outline, the key's icon, model and model texture, and the icons of
# the ribbon and of the key tied to it.
# Included by CMakeLists.txt; appends to `added`.
set(room_src "${CMAKE_CURRENT_SOURCE_DIR}/pictures/room")
set(room_out "${pictures_out}/room")

add_custom_command(OUTPUT "${etc_out}/item.dat"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${etc_out}"
  COMMAND sir_build "${CMAKE_CURRENT_SOURCE_DIR}/text/item.sir" "${etc_out}/item.dat"
  DEPENDS sir_build "${CMAKE_CURRENT_SOURCE_DIR}/text/item.sir"
  COMMENT "Making etc/item.dat"
  VERBATIM)
list(APPEND added "etc/item.dat=${etc_out}/item.dat")

# qd1_demo_room_picture(<source in pictures/room/> <entry without extension> <origin x> <origin y>
#                       [--area NAME X Y W H]...)
# makes <entry>.dds (DXT1, so objects can be copied into views block by
# block) and its definition <entry>.dat.  Files on disk are named after the
# source, since entry names hold '#', '$' and '^'.
function(qd1_demo_room_picture source entry x y)
  get_filename_component(stem "${source}" NAME_WE)
  set(out "${room_out}/${stem}")
  add_custom_command(OUTPUT "${out}.dds" "${out}.dat"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${room_out}"
    COMMAND qd_picture_tool "${room_src}/${source}" "${out}.dds" --definition "${out}.dat" --origin ${x} ${y} ${ARGN}
    DEPENDS qd_picture_tool "${room_src}/${source}"
    COMMENT "Making the room picture ${entry}"
    VERBATIM)
  set(added ${added} "${entry}.dds=${out}.dds" "${entry}.dat=${out}.dat" PARENT_SCOPE)
endfunction()

# Views are drawn at screen x 117; hit areas are in room points (256 x 192,
# 2.833 screen pixels each).  Objects and outlines sit at picture pixels.
qd1_demo_room_picture(hall.txt bg/a11/hall 117 0 --area door 141 42 64 134 --area panel 219 64 24 28)
qd1_demo_room_picture(desk.txt bg/a11/desk 117 0)
qd1_demo_room_picture(hall_desk_1.txt "bg/a11/hall-desk#1" 117 0)
qd1_demo_room_picture(hall_desk_2.txt "bg/a11/hall-desk#2" 117 0)
qd1_demo_room_picture(desk_lamp.txt bg/a11/desk@lamp 200 192 --area lamp 71 68 33 47)
qd1_demo_room_picture(desk_key.txt "bg/a11/desk^key" 420 280 --area ^key 149 99 33 16)
qd1_demo_room_picture(outline_lamp.txt "bg/a11/outline/desk@lamp$lamp" 196 188)
qd1_demo_room_picture(key_icon.txt item/key 0 0)
# The ribbon on the hall's floor, its icon, and the icon of the key tied to
# it (the two combined on the item screen).
qd1_demo_room_picture(hall_ribbon.txt "bg/a11/hall^ribbon" 60 450 --area ^ribbon 21 159 25 12)
qd1_demo_room_picture(ribbon_icon.txt item/ribbon 0 0)
qd1_demo_room_picture(key_ring_icon.txt item/key_ring 0 0)

# The key's model: a flat square textured with its icon picture, and that
# texture as a PNG.
add_custom_command(OUTPUT "${room_out}/key.b3d" "${room_out}/key_texture.png"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${room_out}"
  COMMAND qd_picture_tool "${room_src}/key_icon.txt" "${room_out}/key.b3d"
  COMMAND qd_picture_tool "${room_src}/key_icon.txt" "${room_out}/key_texture.png"
  DEPENDS qd_picture_tool "${room_src}/key_icon.txt"
  COMMENT "Making the key's model item/key.b3d"
  VERBATIM)
list(APPEND added "item/key.b3d=${room_out}/key.b3d" "item/texture/key.png=${room_out}/key_texture.png")
