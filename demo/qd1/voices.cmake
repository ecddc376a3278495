# Voices of the sample's scenes, spoken by espeak-ng from the English texts
# of the talk and narration lines in the scripts' messages (scripts/*.msg,
# the files `message_scripts` lists): a message "<name><nn>"
# speaks as "sound/voice/<name>_00.ogg" (and the same under voice_us/, the
# English voices), the first message of each name giving the words.  Each
# WAV becomes raw samples (sox), then the Ogg Vorbis file and its lip-sync
# bytes (qdvoice).  Rin speaks with a higher voice than Sou; narration with
# the plain English voice.
find_program(QD_ESPEAK_NG espeak-ng)
find_program(QD_SOX sox)
if(NOT QD_ESPEAK_NG OR NOT QD_SOX)
  message(FATAL_ERROR "The qd1 sample's voices need espeak-ng and sox (Debian packages espeak-ng and sox; "
                      "scripts/setup installs them).")
endif()

set(voice_messages)
set(voice_lines)
foreach(name IN LISTS message_scripts)
  set(file "${CMAKE_CURRENT_SOURCE_DIR}/scripts/${name}.msg")
  list(APPEND voice_messages "${file}")
  file(STRINGS "${file}" lines ENCODING UTF-8)
  list(APPEND voice_lines ${lines})
endforeach()
set(voice_out "${CMAKE_CURRENT_BINARY_DIR}/sound/voice")
set(voice_done)
set(message "")
set(kind "")
set(speaker "")
foreach(line IN LISTS voice_lines)
  if(line MATCHES "^message (.+)$")
    set(message "${CMAKE_MATCH_1}")
    set(kind "")
    set(speaker "")
  elseif(line MATCHES "^kind (.+)$")
    set(kind "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^speaker (.+)$")
    set(speaker "${CMAKE_MATCH_1}")
  elseif(line MATCHES "^text (.+)$" AND (kind STREQUAL "Talk" OR kind STREQUAL "Narration"))
    string(LENGTH "${message}" n)
    math(EXPR n "${n} - 2")
    string(SUBSTRING "${message}" 0 ${n} name)
    if(NOT name IN_LIST voice_done)
      list(APPEND voice_done "${name}")
      # The English words: what follows the Japanese text, if any.
      set(words "${CMAKE_MATCH_1}")
      if(words MATCHES "^[^A-Za-z]+([A-Za-z].*)$")
        set(words "${CMAKE_MATCH_1}")
      endif()
      if(speaker STREQUAL "Rin")
        set(voice en+f3)
      elseif(speaker STREQUAL "Sou")
        set(voice en+m3)
      else()
        set(voice en)
      endif()
      set(base "${voice_out}/${name}_00")
      add_custom_command(OUTPUT "${base}.ogg" "${base}.dat"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${voice_out}"
        COMMAND "${QD_ESPEAK_NG}" -v ${voice} -s 165 -w "${base}.wav" "${words}"
        COMMAND "${QD_SOX}" "${base}.wav" -r 22050 -c 1 -t raw -e signed-integer -b 16 -L "${base}.raw"
        COMMAND qdvoice "${base}.raw" 22050 "${base}.ogg" "${base}.dat"
        DEPENDS qdvoice "${voice_messages}"
        COMMENT "Speaking the sample voice sound/voice/${name}_00.ogg"
        VERBATIM)
      foreach(folder voice voice_us)
        list(APPEND added "sound/${folder}/${name}_00.ogg=${base}.ogg" "sound/${folder}/${name}_00.dat=${base}.dat")
      endforeach()
    endif()
  endif()
endforeach()
