# The sample's timeline puzzle "~A11_panel" (the lock panel in the escape
# room's hall): its scene and pictures made by qd_flash from
# minigame/A11_panel.txt (and the picture sources beside it), its script
# assembled from minigame/A11_panel.fsa, both under "bg/MiniGame/A11_panel/", and the pad's key warps
# "etc/keywarp.dat".
# Included by CMakeLists.txt; appends to `added`.
set(puzzle_src "${CMAKE_CURRENT_SOURCE_DIR}/minigame")
set(puzzle_out "${CMAKE_CURRENT_BINARY_DIR}/minigame")
set(puzzle_folder "bg/MiniGame/A11_panel")
set(puzzle_files "${puzzle_folder}/action.fld")
foreach(picture moon sun board lamp ring opened wrong)
  list(APPEND puzzle_files "${puzzle_folder}/resource/${picture}.png" "${puzzle_folder}/resource/${picture}.dat")
endforeach()
# The pictures drawn from the picture tool's text form (A11_panel.txt's
# "drawing" lines).
set(puzzle_drawings moon.txt sun.txt ring.txt opened.txt wrong.txt)
list(TRANSFORM puzzle_drawings PREPEND "${puzzle_src}/")
set(puzzle_outputs)
foreach(entry ${puzzle_files})
  list(APPEND puzzle_outputs "${puzzle_out}/${entry}")
  list(APPEND added "${entry}=${puzzle_out}/${entry}")
endforeach()
add_custom_command(OUTPUT ${puzzle_outputs}
  COMMAND qd_flash_tool "${puzzle_src}/A11_panel.txt" A11_panel "${puzzle_out}"
  DEPENDS qd_flash_tool "${puzzle_src}/A11_panel.txt" ${puzzle_drawings}
  COMMENT "Making the timeline scene ${puzzle_folder}"
  VERBATIM)
add_custom_command(OUTPUT "${puzzle_out}/${puzzle_folder}/action.fsb"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${puzzle_out}/${puzzle_folder}"
  COMMAND fsb asm --name "~A11_panel" "${puzzle_src}/A11_panel.fsa" "${puzzle_out}/${puzzle_folder}/action.fsb"
  DEPENDS fsb "${puzzle_src}/A11_panel.fsa"
  COMMENT "Assembling ${puzzle_src}/A11_panel.fsa"
  VERBATIM)
list(APPEND added "${puzzle_folder}/action.fsb=${puzzle_out}/${puzzle_folder}/action.fsb")
add_custom_command(OUTPUT "${etc_out}/keywarp.dat"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${etc_out}"
  COMMAND sir_build "${CMAKE_CURRENT_SOURCE_DIR}/text/keywarp.sir" "${etc_out}/keywarp.dat"
  DEPENDS sir_build "${CMAKE_CURRENT_SOURCE_DIR}/text/keywarp.sir"
  COMMENT "Making etc/keywarp.dat"
  VERBATIM)
list(APPEND added "etc/keywarp.dat=${etc_out}/keywarp.dat")
