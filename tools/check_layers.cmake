# Refuses an include that runs up the program's layers.
#
#   cmake -DROOT=<source root> -DFOLDER=<folder> -DMAY=<folder,folder,...>
#         [-DSTAMP=<file>] -P check_layers.cmake
#
# Every `#include "X/..."` in ROOT/FOLDER names a folder of the source tree;
# it must be FOLDER itself or one of MAY, the folders FOLDER links, or a
# header MAY names by its path (platform/pstring.h). SDL is the
# host side's alone, so an include of <SDL...> is refused outright. An include
# that climbs out of the folder by `..` is refused too: it would name a folder
# the check cannot see.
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
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<(SDL[^>]*)>")
      string(APPEND faults "  ${file} includes <${CMAKE_MATCH_1}>: only platform/sdl/ includes SDL\n")
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      set(path ${CMAKE_MATCH_1})
      if(path MATCHES "(^|/)\\.\\.(/|$)")
        string(APPEND faults "  ${file} includes \"${path}\": name the folder from the source root\n")
      elseif(path MATCHES "^([^/]+)/" AND IS_DIRECTORY ${ROOT}/${CMAKE_MATCH_1})
        set(target ${CMAKE_MATCH_1})
        list(FIND may ${target} found)
        list(FIND may ${path} found_file)
        if(found EQUAL -1 AND found_file EQUAL -1)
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
