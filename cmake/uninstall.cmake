# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Removes what the last install put in place (install_manifest.txt, whose
# paths are without DESTDIR, as CMake writes them), then the folders that
# install made, as far as they are empty, deepest first. A folder that was
# there before the install is not on the list and stays; so does one that
# holds anything else. Run by `cmake --build BUILD --target uninstall`, with
# DESTDIR as the install had it: under another DESTDIR nothing is removed.
# Usage: cmake -DMANIFEST=FILE -DMADE=FILE -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}" OR NOT EXISTS "${MADE}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is not there (install first)")
endif()
set(root "$ENV{DESTDIR}")
file(STRINGS "${MADE}" folders)
list(POP_FRONT folders under)
if(NOT under MATCHES "^under ")
  message(FATAL_ERROR "${MADE} is from an older build: install again, then uninstall; nothing was removed")
endif()
string(REGEX REPLACE "^under (.*)\\|[^|]*$" "\\1" installed_root "${under}")
if(NOT installed_root STREQUAL root)
  message(FATAL_ERROR "The last install was not under DESTDIR=\"${root}\" but under DESTDIR=\"${installed_root}\": "
                      "uninstall with that DESTDIR; nothing was removed")
endif()
file(STRINGS "${MANIFEST}" files)
foreach(file IN LISTS files)
  if(EXISTS "${root}${file}" OR IS_SYMLINK "${root}${file}")
    message(STATUS "Removing: ${root}${file}")
    file(REMOVE "${root}${file}")
  endif()
endforeach()
# Deepest first: a folder's own folders go before it.
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
  set(path "${root}${folder}")
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(GLOB inside "${path}/*" "${path}/.*")
    if(NOT inside)
      message(STATUS "Removing the empty folder: ${path}")
      execute_process(COMMAND rmdir -- "${path}")
    endif()
  endif()
endforeach()
