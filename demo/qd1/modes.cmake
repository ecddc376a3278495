# What the mode changes between novel and adventure mode show: the fifteen
# channel pictures of the channel flip ("bg/sprite/channel/channel_NN",
# 960 x 544 colour bars, each with its number of white bars on top) and the
# two sandstorm clips.  The picture descriptions are written here from the
# colour list.  Included by CMakeLists.txt; appends to `added`.
set(channel_colours
  "200 40 40" "40 160 60" "40 60 200" "200 180 40" "160 40 160"
  "40 170 170" "220 120 30" "110 110 110" "60 30 120" "150 200 80"
  "230 230 230" "30 90 60" "180 90 120" "90 60 30" "20 20 20")
set(channel_src "${CMAKE_CURRENT_BINARY_DIR}/channel_src")
set(channel_out "${pictures_out}/bg/sprite/channel")
set(i 0)
foreach(colour IN LISTS channel_colours)
  math(EXPR i "${i} + 1")
  string(LENGTH "${i}" digits)
  set(n "${i}")
  if(digits EQUAL 1)
    set(n "0${i}")
  endif()
  set(text "# Channel picture ${n} of the mode changes.\nsize 960 544\nfill 0 0 960 544 ${colour} 255\n")
  foreach(bar RANGE 1 ${i})
    math(EXPR x "40 * ${bar}")
    string(APPEND text "fill ${x} 24 20 40 255 255 255 255\n")
  endforeach()
  file(WRITE "${channel_src}/channel_${n}.txt.new" "${text}")
  configure_file("${channel_src}/channel_${n}.txt.new" "${channel_src}/channel_${n}.txt" COPYONLY)
  set(out "${channel_out}/channel_${n}")
  add_custom_command(OUTPUT "${out}.png" "${out}.dat"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${channel_out}"
    COMMAND qd_picture_tool "${channel_src}/channel_${n}.txt" "${out}.png" --definition "${out}.dat"
    DEPENDS qd_picture_tool "${channel_src}/channel_${n}.txt"
    COMMENT "Making the channel picture ${n}"
    VERBATIM)
  list(APPEND added "bg/sprite/channel/channel_${n}.png=${out}.png" "bg/sprite/channel/channel_${n}.dat=${out}.dat")
endforeach()

# The sandstorms of the mode changes (60 and 45 frames at 30 per second).
foreach(clip sandstorm_60:60 sandstorm_45:45)
  string(REPLACE ":" ";" parts "${clip}")
  list(GET parts 0 name)
  list(GET parts 1 frames)
  qd_add_movie_clip("${movie_out}/${name}.avi" --format avi --size 960x544 --frames ${frames} --no-audio)
  list(APPEND added "movie/${name}.avi=${movie_out}/${name}.avi")
endforeach()
