// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Finding the program's resources by name, as the platform's loader finds
// them in a program file. Names compare without regard to case; a numbered
// resource (MAKEINTRESOURCE) is none of the program's.
#include <strings.h>

#include "window_model.h"

namespace platform {
namespace {

bool isName(LPCSTR name) { return name && reinterpret_cast<uintptr_t>(name) > 0xFFFF; }

template <class Resource> const Resource *findByName(const Resource *resources, int count, LPCSTR name) {
    for (int i = 0; isName(name) && i < count; ++i)
        if (strcasecmp(resources[i].name, name) == 0)
            return &resources[i];
    return nullptr;
}

} // namespace

const MENUTEMPLATE *findMenuResource(LPCSTR name) {
    return findByName(programResources.menus, programResources.menuCount, name);
}

const DLGTEMPLATE *findDialogResource(LPCSTR name) {
    return findByName(programResources.dialogs, programResources.dialogCount, name);
}

const char *const *findIconResource(LPCSTR name) {
    const ICONTEMPLATE *icon = findByName(programResources.icons, programResources.iconCount, name);
    return icon ? icon->image : nullptr;
}

} // namespace platform
