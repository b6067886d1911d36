# Refuses an include that runs up the layers.
#
#   cmake -DROOT=<source root> -DFOLDER=<folder> -DMAY=<folder,folder,...>
#         [-DSDL=ON] [-DSTAMP=<file>] -P check_layers.cmake
#
# FOLDER is a folder of the source tree ("widgets") or a room of one
# ("platform/devices"). Every `#include "X/.../name"` in ROOT/FOLDER whose
# first folder X is one of the source tree names the folder it comes from,
# the path without its file name ("platform/devices" for
# "platform/devices/cpu.h"); that folder must be FOLDER itself, one of MAY
# (the folders FOLDER links), or lie inside one of MAY (a program folder
# that may include "platform" may include every room of it). An include of
# a folder that holds rooms, by a path that names no room
# ("platform/cpu.h"), is refused like any other.
# SDL and Xlib are the window host's alone, so an include of <SDL...> or
# <X11/...> is refused unless SDL is set. An include that climbs out of the
# folder by `..` is refused too: it would name a folder the check cannot see.
# On success STAMP is touched, so the build runs the check again only when a
# file of the folder changes.

foreach(var ROOT FOLDER)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_layers: ${var} is not set")
  endif()
endforeach()
string(REPLACE "," ";" may "${MAY}")
list(APPEND may ${FOLDER})

file(GLOB files RELATIVE ${ROOT} ${ROOT}/${FOLDER}/*.h ${ROOT}/${FOLDER}/*.cpp)
list(SORT files)
set(faults "")
foreach(file ${files})
  file(STRINGS ${ROOT}/${file} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line ${lines})
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<((SDL|X11/)[^>]*)>")
      if(NOT SDL)
        string(APPEND faults "  ${file} includes <${CMAKE_MATCH_1}>: only platform/sdl/ includes SDL and Xlib\n")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(path ${CMAKE_MATCH_1})
      if(path MATCHES "(^|/)\\.\\.(/|$)")
        string(APPEND faults "  ${file} includes \"${path}\": name the folder from the source root\n")
      elseif(path MATCHES "^([^/]+)/" AND IS_DIRECTORY ${ROOT}/${CMAKE_MATCH_1})
        get_filename_component(target ${path} DIRECTORY)
        set(allowed FALSE)
        foreach(folder ${may})
          string(FIND "${target}/" "${folder}/" at)
          if(at EQUAL 0)
            set(allowed TRUE)
            break()
          endif()
        endforeach()
        if(NOT allowed)
          string(APPEND faults "  ${file} includes \"${path}\": ${target}/ is not below ${FOLDER}/\n")
        endif()
      endif()
    endif()
  endforeach()
endforeach()

if(NOT faults STREQUAL "")
  list(REMOVE_ITEM may ${FOLDER})
  string(REPLACE ";" ", " below "${may}")
  message(FATAL_ERROR "An include runs up the layers. ${FOLDER}/ may include "
                      "${below} and itself:\n${faults}")
endif()
if(DEFINED STAMP)
  file(TOUCH ${STAMP})
endif()
