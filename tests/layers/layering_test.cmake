# The layering check refuses an include that runs up the program's layers.
# It plants one include at a time in a copy of the program's folders, the
# loader and the shared formats, and runs the check of the planted folder
# with what the build lets that folder include (LAYERS, written by the
# build); the untouched copy must pass.
#
#   cmake -DSOURCE=<source root> -DLAYERS=<layers.cmake> -DCHECK=<check_layers.cmake>
#         -DWORK=<scratch folder> -P layering_test.cmake

include(${LAYERS})
set(folders formats state textmode input graphics widgets actions screens core loader)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
foreach(folder ${folders} platform)
  file(COPY ${SOURCE}/${folder} DESTINATION ${WORK})
endforeach()

function(run_check folder out_rc out_text)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -DFOLDER=${folder} -DMAY=${DORVEK_MAY_${folder}}
            -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

foreach(folder ${folders})
  if(NOT DEFINED DORVEK_MAY_${folder})
    message(SEND_ERROR "${folder}/ has no layer in the build")
  endif()
  run_check(${folder} rc text)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "the untouched ${folder}/ is refused:\n${text}")
  endif()
endforeach()

# folder | planted file | include | refused or accepted
set(cases
  "graphics|planted.cpp|\"screens/main_screen.h\"|refused"
  "graphics|planted.h|\"widgets/halves.h\"|refused"
  "input|planted.cpp|\"widgets/key_buttons.h\"|refused"
  "widgets|planted.cpp|\"actions/settings.h\"|refused"
  "state|planted.h|\"core/startup.h\"|refused"
  "screens|planted.cpp|\"core/startup.h\"|refused"
  "actions|planted.cpp|\"screens/main_screen.h\"|refused"
  "textmode|planted.cpp|\"graphics/draw.h\"|refused"
  "graphics|planted.cpp|\"../screens/main_screen.h\"|refused"
  "widgets|planted.cpp|<SDL.h>|refused"
  "screens|planted.cpp|\"widgets/boxes.h\"|accepted"
  "core|planted.cpp|\"screens/task_screen.h\"|accepted"
  "graphics|planted.cpp|\"input/keyboard_mouse.h\"|accepted"
  "state|planted.cpp|\"platform/pstring.h\"|accepted"
  "state|planted.h|\"formats/entry_record.h\"|accepted"
  "core|planted.cpp|\"formats/handoff.h\"|accepted"
  "formats|planted.h|\"platform/pstring.h\"|accepted"
  "formats|planted.cpp|\"platform/lowmem.h\"|refused"
  "formats|planted.h|\"state/globals.h\"|refused"
  "formats|planted.cpp|\"loader/loader.h\"|refused"
  "loader|planted.cpp|\"formats/handoff.h\"|accepted"
  "loader|planted.cpp|\"platform/dos.h\"|accepted"
  "loader|planted.h|\"actions/entries.h\"|refused"
  "loader|planted.cpp|\"state/globals.h\"|refused")

foreach(row ${cases})
  string(REPLACE "|" ";" fields "${row}")
  list(GET fields 0 folder)
  list(GET fields 1 name)
  list(GET fields 2 include)
  list(GET fields 3 expected)
  set(planted ${WORK}/${folder}/${name})
  file(WRITE ${planted} "#include ${include}\n")
  run_check(${folder} rc text)
  file(REMOVE ${planted})
  if(rc EQUAL 0)
    set(got accepted)
  else()
    set(got refused)
  endif()
  if(NOT got STREQUAL expected)
    message(SEND_ERROR "${folder}/${name} with #include ${include}: ${got}, expected ${expected}\n${text}")
  elseif(got STREQUAL "refused" AND NOT text MATCHES "${folder}/${name} includes")
    message(SEND_ERROR "${folder}/${name} with #include ${include}: refused without naming the file\n${text}")
  endif()
endforeach()
