# The layering check refuses an include that runs up the layers. It plants
# one include at a time in a copy of the source tree's layered folders and
# runs the check of the planted folder with what the build lets that folder
# include (LAYERS, written by the build); the untouched copy must pass.
# ROOMS chooses the folders: "program" the program's folders, the loader and the shared formats, "platform" the
# rooms of platform/.
#
#   cmake -DSOURCE=<source root> -DLAYERS=<layers.cmake> -DCHECK=<check_layers.cmake>
#         -DROOMS=program|platform -DWORK=<scratch folder> -P layering_test.cmake

if(NOT ROOMS STREQUAL "program" AND NOT ROOMS STREQUAL "platform")
  message(FATAL_ERROR "layering_test: ROOMS is program or platform, not \"${ROOMS}\"")
endif()
include(${LAYERS})
set(folders "")
foreach(folder ${DORVEK_LAYERED_FOLDERS})
  if(folder MATCHES "^platform/")
    set(rooms platform)
  else()
    set(rooms program)
  endif()
  if(rooms STREQUAL ROOMS)
    list(APPEND folders ${folder})
  endif()
endforeach()
if(ROOMS STREQUAL "program")
  set(expected_folders formats state textmode input graphics widgets actions screens core loader)
else()
  set(expected_folders platform/base platform/devices platform/dos platform/host
                       platform/script platform/boot platform/sdl)
endif()
foreach(folder ${expected_folders})
  list(FIND folders ${folder} found)
  if(found EQUAL -1)
    message(SEND_ERROR "${folder}/ has no layer in the build")
  endif()
endforeach()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(tops "")
foreach(folder ${DORVEK_LAYERED_FOLDERS})
  string(REGEX REPLACE "/.*" "" top ${folder})
  list(APPEND tops ${top})
endforeach()
list(REMOVE_DUPLICATES tops)
foreach(top ${tops})
  file(COPY ${SOURCE}/${top} DESTINATION ${WORK})
endforeach()

function(run_check folder out_rc out_text)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DROOT=${WORK} -DFOLDER=${folder} -DMAY=${DORVEK_MAY_${folder}}
            -DSDL=${DORVEK_SDL_${folder}} -P ${CHECK}
    RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

foreach(folder ${folders})
  run_check(${folder} rc text)
  if(NOT rc EQUAL 0)
    message(SEND_ERROR "the untouched ${folder}/ is refused:\n${text}")
  endif()
endforeach()

# folder | planted file | include | refused or accepted
set(program_cases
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
  "widgets|planted.cpp|<X11/Xlib.h>|refused"
  "screens|planted.cpp|\"widgets/boxes.h\"|accepted"
  "core|planted.cpp|\"screens/task_screen.h\"|accepted"
  "graphics|planted.cpp|\"input/keyboard_mouse.h\"|accepted"
  "state|planted.cpp|\"platform/base/pstring.h\"|accepted"
  "textmode|planted.cpp|\"platform/host/scrollback.h\"|accepted"
  "state|planted.h|\"formats/entry_record.h\"|accepted"
  "core|planted.cpp|\"formats/handoff.h\"|accepted"
  "formats|planted.h|\"platform/base/pstring.h\"|accepted"
  "formats|planted.cpp|\"platform/devices/lowmem.h\"|refused"
  "formats|planted.h|\"state/globals.h\"|refused"
  "formats|planted.cpp|\"loader/loader.h\"|refused"
  "loader|planted.cpp|\"formats/handoff.h\"|accepted"
  "loader|planted.cpp|\"platform/dos/dos.h\"|accepted"
  "loader|planted.cpp|\"platform/sdl/sdl_host.h\"|refused"
  "loader|planted.h|\"actions/entries.h\"|refused"
  "loader|planted.cpp|\"state/globals.h\"|refused")
set(platform_cases
  "platform/devices|planted.cpp|\"platform/host/window.h\"|refused"
  "platform/devices|planted.h|\"platform/script/script.h\"|refused"
  "platform/devices|planted.cpp|\"platform/dos/dos.h\"|refused"
  "platform/devices|planted.cpp|\"platform/boot/channel_host.h\"|refused"
  "platform/base|planted.cpp|\"platform/devices/lowmem.h\"|refused"
  "platform/dos|planted.cpp|\"platform/host/screenshot.h\"|refused"
  "platform/dos|planted.h|\"platform/script/script.h\"|refused"
  "platform/host|planted.cpp|\"platform/dos/runtime.h\"|refused"
  "platform/host|planted.cpp|\"platform/script/script.h\"|refused"
  "platform/host|planted.cpp|\"platform/sdl/sdl_host.h\"|refused"
  "platform/script|planted.cpp|\"platform/boot/channel_host.h\"|refused"
  "platform/devices|planted.cpp|\"state/globals.h\"|refused"
  "platform/devices|planted.cpp|\"platform/machine.h\"|refused"
  "platform/dos|planted.cpp|\"../host/window.h\"|refused"
  "platform/host|planted.cpp|<SDL.h>|refused"
  "platform/devices|planted.cpp|<X11/Xlib.h>|refused"
  "platform/sdl|planted.cpp|<SDL.h>|accepted"
  "platform/devices|planted.cpp|\"platform/base/cp437.h\"|accepted"
  "platform/dos|planted.cpp|\"platform/devices/cpu.h\"|accepted"
  "platform/script|planted.cpp|\"platform/host/screenshot.h\"|accepted"
  "platform/script|planted.cpp|\"platform/base/pstring.h\"|accepted"
  "platform/boot|planted.cpp|\"platform/script/script.h\"|accepted"
  "platform/sdl|planted.cpp|\"platform/devices/machine.h\"|accepted")
set(cases ${${ROOMS}_cases})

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
