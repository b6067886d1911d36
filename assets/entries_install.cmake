# cmake -DSOURCE=... -DTARGET=... -P entries_install.cmake
# Copies the sample entries file unless the target is there: it holds the
# user's entries then.
if(NOT EXISTS "${TARGET}")
  file(COPY_FILE "${SOURCE}" "${TARGET}")
  message(STATUS "Installed the sample entries: ${TARGET}")
endif()
