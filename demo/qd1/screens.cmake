# The sample's screens: the opening logos, the parts of the title, option,
# save, document, escape, map and flow screens (pictures with their
# definitions and hit areas), the frame of the system messages, the talk
# window, the room search overlay and the pad pointer, "title_bg",
# the system sounds and the option music.
# Included by CMakeLists.txt; appends to `added`.
set(screens_src "${CMAKE_CURRENT_SOURCE_DIR}/pictures/screens")

# qd1_demo_sprite_as(<source> <file stem> <entry without extension> [qd_picture options...])
# makes the files <file stem>.png and .dat and packs them as <entry>.png and
# .dat: for entries whose names are no file names here (the map's rooms are
# named in Shift-JIS).
function(qd1_demo_sprite_as source stem entry)
  if(NOT IS_ABSOLUTE "${source}")
    set(source "${screens_src}/${source}")
  endif()
  set(out "${pictures_out}/${stem}")
  get_filename_component(folder "${out}" DIRECTORY)
  add_custom_command(OUTPUT "${out}.png" "${out}.dat"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${folder}"
    COMMAND qd_picture_tool "${source}" "${out}.png" --definition "${out}.dat" ${ARGN}
    DEPENDS qd_picture_tool "${source}"
    COMMENT "Making the sprite ${stem}"
    VERBATIM)
  set(added ${added} "${entry}.png=${out}.png" "${entry}.dat=${out}.dat" PARENT_SCOPE)
endfunction()

# qd1_demo_sprite(<source in pictures/screens/, or a full path> <entry without extension> [qd_picture options...])
# makes <entry>.png and its definition <entry>.dat.
function(qd1_demo_sprite source entry)
  qd1_demo_sprite_as("${source}" "${entry}" "${entry}" ${ARGN})
  set(added ${added} PARENT_SCOPE)
endfunction()

# Opening pictures (the background module's group "novel").
qd1_demo_sprite(logo_vornack.txt bg/novel/vornack_logo)
qd1_demo_sprite(logo_pellbrook.txt bg/novel/pellbrook_logo)
qd1_demo_sprite(warning.txt bg/novel/warning)

# qd1_demo_rows(<folder> <x> <first y> <step> <width> <height> <looks> <rows...>)
# makes each row's picture and its looks (<looks>: pairs of suffix and
# source, "-" for no suffix) at (x, first y + step * index), each with a hit
# area named after the row over the whole picture.  A row is its name, or
# "name:words" for a row whose looks print its words (their "text" lines).
function(qd1_demo_rows folder x y0 step w h looks)
  set(i 0)
  foreach(entry ${ARGN})
    string(FIND "${entry}" ":" colon)
    if(colon LESS 0)
      set(row "${entry}")
      set(words "")
    else()
      string(SUBSTRING "${entry}" 0 ${colon} row)
      math(EXPR start "${colon} + 1")
      string(SUBSTRING "${entry}" ${start} -1 words)
    endif()
    math(EXPR y "${y0} + ${step} * ${i}")
    foreach(look ${looks})
      string(REPLACE ":" ";" pair "${look}")
      list(GET pair 0 suffix)
      list(GET pair 1 source)
      if(suffix STREQUAL "-")
        set(suffix "")
      endif()
      set(caption)
      if(NOT words STREQUAL "")
        set(caption --words "${words}")
      endif()
      qd1_demo_sprite(${source} ${folder}/${row}${suffix} --origin ${x} ${y} --area ${row} ${x} ${y} ${w} ${h}
                      ${caption})
    endforeach()
    math(EXPR i "${i} + 1")
  endforeach()
  set(added ${added} PARENT_SCOPE)
endfunction()

# Title (group "start"): each row's picture sits at its menu id's place
# (160 + 55 * id); the screen moves it to its row.  Six rows (a game that
# cleared the room and reached the ending) end at y 479, above the
# copyright line at 500; the plate ends at 140.
set(start "bg/minigame/start/resource")
qd1_demo_sprite(title_plate.txt ${start}/title --origin 180 40 --words "Ostrevan")
qd1_demo_sprite(copyright.txt ${start}/copyright --origin 280 500)
qd1_demo_sprite(cursor.txt ${start}/cursor --origin 330 160)
qd1_demo_rows(${start} 360 160 55 240 44 "-:row.txt;_sel:row_sel.txt;_p:row_pressed.txt"
              "w_start:New Game" "w_continue:Continue" "w_continue2:Continue" "w_escape:Escape Rooms"
              "w_preview:Endings" "w_delete:Delete Data" "w_option:Options")

# Options (group "option"): seven rows 60 apart, the cursor moves by 60.
# Right of the rows: the value pictures of the first three rows (each value
# at its own place, 130 apart from x 461), and the three volume sliders:
# the speaker at x 400 and ten points 38 apart from x 461 (the screen moves
# point k by 38 k and slider l by 60 l).
set(option "bg/minigame/option/resource")
qd1_demo_sprite(option_title.txt ${option}/w_option --origin 200 24 --words "Options")
qd1_demo_sprite(cursor.txt ${option}/cursor --origin 8 100)
qd1_demo_rows(${option} 40 100 60 320 48 "-:option_row.txt;_sel:option_row_sel.txt"
              "w_voice:Voice Language" "w_skip:Skip Unread Text" "w_speed:Text Speed" "w_bgm:Music" "w_se:Sound Effects"
              "w_volume:Voice Volume" "w_default:Defaults")
foreach(choice "p_japanese:0:0:Japanese" "p_english:1:0:English" "p_on:0:1:On" "p_off:1:1:Off"
               "p_teisoku:0:2:Slow" "p_hutuu:1:2:Normal" "p_kousoku:2:2:Fast")
  string(REPLACE ":" ";" choice "${choice}")
  list(GET choice 0 name)
  list(GET choice 1 value)
  list(GET choice 2 row)
  list(GET choice 3 words)
  math(EXPR x "461 + 130 * ${value}")
  math(EXPR y "104 + 60 * ${row}")
  qd1_demo_sprite(option_choice.txt ${option}/${name} --origin ${x} ${y} --area ${name} ${x} ${y} 110 40
                  --words "${words}")
endforeach()
qd1_demo_sprite(option_point.txt ${option}/p_point --origin 461 290 --area p_point 461 290 30 28)
qd1_demo_sprite(speaker_on.txt ${option}/speaker_on --origin 0 40 --area speaker 0 40 40 48)
qd1_demo_sprite(speaker_off.txt ${option}/speaker_off --origin 0 40 --area speaker 0 40 40 48)
qd1_demo_sprite(back.txt ${option}/back --origin 840 470 --area back 840 470 88 48)
qd1_demo_sprite(back_pressed.txt ${option}/back_p --origin 840 470 --area back 840 470 88 48)

# Save and quit screens (group "save"), the slot arrows (group "room") and
# the back button (group "novel").
set(save "bg/minigame/save/resource")
qd1_demo_sprite(bg_sub.txt ${save}/bg_sub)
qd1_demo_sprite(bg_main.txt ${save}/bg_main)
foreach(i 0 1 2 3 4 5)
  qd1_demo_sprite(icon_clear.txt ${save}/icon_clear0${i})
endforeach()
foreach(plate "stm_sc_load:Load" "stm_sc_save:Save" "stm_sc_delete:Delete")
  string(REPLACE ":" ";" plate "${plate}")
  list(GET plate 0 name)
  list(GET plate 1 words)
  qd1_demo_sprite(plate.txt ${save}/${name} --words "${words}")
endforeach()
set(room "bg/minigame/room/resource")
foreach(side left right)
  qd1_demo_sprite(arrow_${side}.txt ${room}/esclape_${side} --area esclape_${side} 0 0 40 120)
  qd1_demo_sprite(arrow_${side}_pressed.txt ${room}/esclape_${side}_p --area esclape_${side} 0 0 40 120)
endforeach()
set(novel "bg/minigame/novel/resource")
qd1_demo_sprite(back.txt ${novel}/back --origin 840 470 --area back 840 470 88 48)
qd1_demo_sprite(back_pressed.txt ${novel}/back_p --origin 840 470 --area back 840 470 88 48)
# The backlog's up and down buttons (pressed looks alike).
foreach(look "" "_p")
  qd1_demo_sprite(backlog_up.txt ${novel}/up${look} --area up 0 0 40 24)
  qd1_demo_sprite(backlog_down.txt ${novel}/down${look} --area down 0 0 40 24)
endforeach()

# The guide bar (group "novel"): the in-game menu's entries 2..7 in a row at
# the bottom (slid 88 down while hidden), each with its disabled and pressed
# looks and its words on each (entry 7 names the read mode it is in).  The
# corner buttons and the read-mode icon have no picture in the sample (the
# menu opens with Back), so the scene's pictures stay clear.
foreach(entry "file:2:Documents" "calc:3:Calculator" "flow:4:Flowchart" "save:5:Save" "quit:5:Quit" "map:6:Map"
              "stop:7:Normal" "aout:7:Auto" "skip:7:Skip" "all_skip:7:Skip All")
  string(REPLACE ":" ";" entry "${entry}")
  list(GET entry 0 name)
  list(GET entry 1 index)
  list(GET entry 2 words)
  math(EXPR x "40 + 150 * (${index} - 2)")
  foreach(look "-:guide_entry.txt" "_d:guide_entry_disabled.txt" "_p:guide_entry_pressed.txt")
    string(REPLACE ":" ";" look "${look}")
    list(GET look 0 suffix)
    list(GET look 1 source)
    if(suffix STREQUAL "-")
      set(suffix "")
    endif()
    qd1_demo_sprite(${source} ${novel}/${name}${suffix} --origin ${x} 470 --area ${name} ${x} 470 140 44
                    --words "${words}")
  endforeach()
endforeach()

# Preview (group "preview"): the two ending panels side by side, each with
# its ending's name ("a" the ending of "$NOVEL_ED_B1", which the sample does
# not reach; "b" that of "$NOVEL_ED_A1"); one listed alone is moved to the
# middle by the screen.
set(preview "bg/minigame/preview/resource")
qd1_demo_sprite(bg_sub.txt ${preview}/bg_up)
qd1_demo_sprite(back.txt ${preview}/return --origin 840 470 --area return 840 470 88 48)
qd1_demo_rows(${preview} 224 150 0 256 200 "-:panel.txt;_s:panel_sel.txt" "a:Another ending")
qd1_demo_rows(${preview} 480 150 0 256 200 "-:panel.txt;_s:panel_sel.txt" "b:The way out")

# The escape screen's preview of the cleared room and the picture of a room
# not yet cleared; the top views of the room's two views.
qd1_demo_sprite(bg_sub.txt bg/A11/preview)
qd1_demo_sprite(panel.txt bg/novel/locked)
qd1_demo_sprite(topview_plan.txt bg/topview/a11_hall)
qd1_demo_sprite(topview_plan.txt bg/topview/a11_desk)
# The camera icons of the top view (group "topview"): the hall's looks up
# at the door, the desk's down at the desk; its return button.
set(topview "bg/minigame/topview/resource")
qd1_demo_sprite(camera_up.txt ${topview}/camera_icon_00 --area camera_icon_00 0 0 28 28)
qd1_demo_sprite(camera_down.txt ${topview}/camera_icon_01 --area camera_icon_01 0 0 28 28)
qd1_demo_sprite(back.txt ${topview}/return --origin 840 470 --area return 840 470 88 48)

# The document screen (group "File"): six rows 65 apart from y 88, each
# with its "new" marker; the page arrows, the return and hint buttons; the
# two documents' pictures under bg/novel.
set(file "bg/minigame/file/resource")
qd1_demo_sprite(bg_main.txt ${file}/bg)
qd1_demo_sprite(cursor.txt ${file}/cursor --origin 222 94)
qd1_demo_sprite(doc_row.txt ${file}/panel0 --origin 250 88 --area panel 250 88 460 56)
qd1_demo_sprite(doc_row_listed.txt ${file}/panel1 --origin 250 88 --area panel 250 88 460 56)
qd1_demo_sprite(new_mark.txt ${file}/new --origin 650 106)
qd1_demo_sprite(arrow_right.txt ${file}/right --origin 900 212 --area right 900 212 40 120)
qd1_demo_sprite(arrow_left.txt ${file}/left --origin 20 212 --area left 20 212 40 120)
qd1_demo_sprite(back.txt ${file}/return --origin 840 470 --area return 840 470 88 48)
qd1_demo_sprite(hint_button.txt ${file}/examines --origin 740 470 --area examines 740 470 88 48)
qd1_demo_sprite(hint_button.txt ${file}/icon_off --origin 740 470 --area examines 740 470 88 48)
qd1_demo_sprite(hint_button_lit.txt ${file}/icon_hint --origin 740 470 --area examines 740 470 88 48)
qd1_demo_sprite(document_page.txt bg/novel/doc_page --origin 180 72)
qd1_demo_sprite(document_notes.txt bg/novel/doc_notes --origin 180 72)

# The escape screen (group "escape"): six rows 64 apart from y 84 over the
# cleared room's preview (the frame leaves the middle clear), the page
# arrows and the return button.
set(escape "bg/minigame/escape/resource")
qd1_demo_sprite(map_frame.txt ${escape}/bg)
qd1_demo_sprite(cursor.txt ${escape}/cursor --origin 212 90)
qd1_demo_sprite(doc_row.txt ${escape}/panel0 --origin 240 84 --area panel 240 84 460 56)
qd1_demo_sprite(arrow_right.txt ${escape}/right --origin 900 212 --area right 900 212 40 120)
qd1_demo_sprite(arrow_left.txt ${escape}/left --origin 20 212 --area left 20 212 40 120)
qd1_demo_sprite(back.txt ${escape}/return --origin 840 470 --area return 840 470 88 48)

# The map screen (group "Map"): decks B and C, each plan 840 layout units
# wide (scrolled between the deck's stops) with its title plate; the bands
# and rules around the strip (drawn over the plans, so clear over it), the
# four arrows and the search (leave) button.
set(map "bg/minigame/map/resource")
qd1_demo_sprite(map_frame.txt ${map}/bg_sub)
qd1_demo_sprite(map_border.txt ${map}/panel)
qd1_demo_sprite(deck_title.txt ${map}/deck_B --origin 380 0 --words "Deck B")
qd1_demo_sprite(deck_title.txt ${map}/deck_C --origin 380 0 --words "Deck C")
qd1_demo_sprite(deck_b.txt ${map}/deck_B/deck_B)
qd1_demo_sprite(deck_c.txt ${map}/deck_C/deck_C)
# The escape room is deck B's "2nd class cabin" (its Shift-JIS name names
# its pictures): once passed, its cabin on the plan (the first, 20 25 120 50
# in the plan's layout units) takes clicks and shows the room's plan.
string(ASCII 130 81 147 153 145 68 142 186 cabin)
qd1_demo_sprite_as(map_room.txt ${map}/deck_B/resource/a11_cabin "${map}/deck_B/resource/${cabin}"
  --origin 20 25 --area room 20 25 120 50)
qd1_demo_sprite_as(topview_plan.txt bg/topview/a11_cabin "bg/topview/${cabin}")
qd1_demo_sprite(arrow_right.txt ${map}/right --origin 900 212 --area right 900 212 40 120)
qd1_demo_sprite(arrow_left.txt ${map}/left --origin 20 212 --area left 20 212 40 120)
qd1_demo_sprite(arrow_h.txt ${map}/up --origin 420 64 --area up 420 64 120 40)
qd1_demo_sprite(arrow_h.txt ${map}/down --origin 420 444 --area down 420 444 120 40)
qd1_demo_sprite(back.txt ${map}/search --origin 840 470 --area search 840 470 88 48)

# The flowchart (group "Flow" and its chart pictures, in chart units): the
# bands of "bg" (drawn over the chart, so clear in the middle), the nodes of
# the sample's chart, a node not opened, the lines and corners lit and not, the
# node window, the cursor, the story's place mark and the back button.
set(flow "bg/minigame/flow/resource")
qd1_demo_sprite(flow_frame.txt ${flow}/bg)
qd1_demo_sprite(back.txt ${flow}/back --origin 840 470 --area back 840 470 88 48)
qd1_demo_sprite(flow_node.txt ${flow}/node_start --words "Opening")
qd1_demo_sprite(flow_node_room.txt ${flow}/node_a11 --words "Room")
qd1_demo_sprite(flow_node_wait.txt ${flow}/node_wait --words "Wait")
qd1_demo_sprite(flow_node_end.txt ${flow}/node_ending --words "Ending")
qd1_demo_sprite(flow_node_closed.txt ${flow}/hanena)
qd1_demo_sprite(flow_line_on.txt ${flow}/line_tate_on)
qd1_demo_sprite(flow_line_off.txt ${flow}/line_tate_off)
qd1_demo_sprite(flow_corner_on.txt ${flow}/line_kado_on)
qd1_demo_sprite(flow_corner_off.txt ${flow}/line_kado_off)
qd1_demo_sprite(flow_window.txt ${flow}/window)
qd1_demo_sprite(flow_cursor.txt ${flow}/cursor)
qd1_demo_sprite(flow_marker.txt ${flow}/genzaiti)

# The frame of the system messages and the questions' pointers.
qd1_demo_sprite(window_select.txt bg/sprite/window_select)
qd1_demo_sprite(pointer_left.txt bg/sprite/left)
qd1_demo_sprite(pointer_right.txt bg/sprite/right)
qd1_demo_sprite(pointer_pressed.txt bg/sprite/left_p)
qd1_demo_sprite(pointer_pressed.txt bg/sprite/right_p)

# The talk window of the room characters: the message and name frames
# (nine slices) and the two pulsing lights beside the message frame.
set(sprite_src "${CMAKE_CURRENT_SOURCE_DIR}/pictures/sprite")
qd1_demo_sprite(${sprite_src}/window_message.txt bg/sprite/window_message)
qd1_demo_sprite(${sprite_src}/window_name.txt bg/sprite/window_name)
qd1_demo_sprite(${sprite_src}/light.txt bg/sprite/light)

# The room search's overlay of the guide: the shade along the bottom edge
# (its definition puts it at y 448) and the two turning circles, which the
# guide places at (500.25, 500.25) and turns about the point 21 left of
# and 229 above that, (479.25, 271.25); their definitions move each one
# so that its middle lies on that point.
qd1_demo_sprite(${sprite_src}/gradation.txt bg/sprite/alpha/gradation --origin 0 448)
qd1_demo_sprite(${sprite_src}/circle_00.txt bg/sprite/circle/circle_00 --origin -311 -519)
qd1_demo_sprite(${sprite_src}/circle_01.txt bg/sprite/circle/circle_01 --origin -341 -549)

# The pad pointer's three rings (drawn about their middle, 140, 140).
foreach(ring 00 01 02)
  qd1_demo_sprite(${sprite_src}/cursor_${ring}.txt bg/sprite/cursor/cursor_${ring})
endforeach()

# Movies: the looping title background and the opening of the idle title.
# The title's moving row of frame squares runs along the top edge, above the
# name plate, clear of the menu rows.
qd_add_movie_clip("${movie_out}/title_bg.avi" --format avi --size 960x544 --frames 60 --no-audio --number-top 0)
qd_add_movie_clip("${movie_out}/opening_demo_010.avi" --format avi --size 960x544 --frames 90)
foreach(clip preA_010 preB_010)
  qd_add_movie_clip("${movie_out}/${clip}.avi" --format avi --size 960x544 --frames 45)
  list(APPEND added "movie/${clip}.avi=${movie_out}/${clip}.avi")
endforeach()
list(APPEND added "movie/title_bg.avi=${movie_out}/title_bg.avi"
     "movie/opening_demo_010.avi=${movie_out}/opening_demo_010.avi")

# System sounds and the option screen's music: every sound name the
# program plays itself (tests/qd1/screen/sample_data_test.cpp keeps it so).
foreach(tone "SE_SYS_DECISION:0.06 880 1320"
             "SE_SYS_CURSOR:0.04 660"
             "SE_SYS_CANCEL:0.06 660 440"
             "SE_SYS_MENU:0.06 523 784"
             "SE_SYS_NO_SELECT:0.08 220 0 220"
             "SE_SYS_CLICK:0.03 1046"
             "SE_SYS_CHANNEL:0.05 330 990 330"
             "SE_SYS_CHANNEL_SLOW:0.1 330 660"
             "SE_GEN_NOTICE:0.08 988 1319"
             "SE_GEN_ITEM_GET:0.08 784 1046 1568"
             "SE_COM_GAME_TRADE:0.06 587 880 587"
             "M01_BGM_D_01:0.3 220 277 330 440 330 277")
  string(FIND "${tone}" ":" colon)
  string(SUBSTRING "${tone}" 0 ${colon} name)
  math(EXPR start "${colon} + 1")
  string(SUBSTRING "${tone}" ${start} -1 notes)
  separate_arguments(notes)
  add_custom_command(OUTPUT "${music_out}/${name}.ogg"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${music_out}"
    COMMAND qdtone "${music_out}/${name}.ogg" ${notes}
    DEPENDS qdtone
    COMMENT "Making the sound sound/${name}.ogg"
    VERBATIM)
  list(APPEND added "sound/${name}.ogg=${music_out}/${name}.ogg")
endforeach()
