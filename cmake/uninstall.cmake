# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Removes what the install put in place (install_manifest.txt, whose paths
# are without DESTDIR, as CMake writes them), then the folders the install
# made that are left empty, deepest first; a folder that holds anything else
# stays. Run by `cmake --build BUILD --target uninstall`, with DESTDIR as the
# install had it.
# Usage: cmake -DMANIFEST=FILE -DMADE=FILE -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is not there (install first)")
endif()
set(root "$ENV{DESTDIR}")
file(STRINGS "${MANIFEST}" files)
foreach(file ${files})
  if(EXISTS "${root}${file}" OR IS_SYMLINK "${root}${file}")
    message(STATUS "Removing: ${root}${file}")
    file(REMOVE "${root}${file}")
  endif()
endforeach()
if(EXISTS "${MADE}")
  file(STRINGS "${MADE}" folders)
  # Deepest first: a folder's own folders go before it.
  list(SORT folders ORDER DESCENDING)
  foreach(folder ${folders})
    if(IS_DIRECTORY "${root}${folder}")
      file(GLOB inside "${root}${folder}/*" "${root}${folder}/.*")
      if(NOT inside)
        message(STATUS "Removing the empty folder: ${root}${folder}")
        file(REMOVE "${root}${folder}") # (an empty folder; nothing else is removed)
        if(IS_DIRECTORY "${root}${folder}")
          execute_process(COMMAND rmdir "${root}${folder}")
        endif()
      endif()
    endif()
  endforeach()
endif()
