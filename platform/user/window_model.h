// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The windowing layer's state: windows, controls, dialogs and menus. The
// system's code reaches it only through windows.h; front ends and tests read
// it here to show it and to find what a person would see.
#pragma once

#include <string>
#include <vector>

#include "windows.h"

namespace platform {

enum class WindowKind { TopLevel, Dialog, Static, Button, Edit, ComboBox };

struct Window {
    HWND handle = nullptr;
    WindowKind kind = WindowKind::TopLevel;
    std::string className;
    WNDPROC proc = nullptr;
    DLGPROC dialogProc = nullptr;
    std::string text;
    DWORD style = 0;
    HWND parent = nullptr; // a control's dialog, a dialog's owner
    int id = 0;
    int x = 0, y = 0, cx = 0, cy = 0; // dialog units for dialogs and controls
    bool visible = false;
    bool iconic = false;
    bool enabled = true;
    HMENU menu = nullptr;
    HMENU systemMenu = nullptr;
    HICON icon = nullptr;

    // Combo box: the list and its selection (-1 for none).
    std::vector<std::string> items;
    int selection = -1;
    // Edit control: the selection EM_SETSEL (or WM_SETTEXT) set.
    int selectionStart = 0, selectionEnd = 0;
    // Counts the program's changes to the control (its text, list, selection),
    // so a front end shows those when they happen and otherwise leaves the
    // widget as the person left it.
    unsigned programChanges = 0;

    // Dialog.
    const DLGTEMPLATE *dialogTemplate = nullptr;
    std::vector<HWND> controls; // in template order, which is the tab order
    HWND focus = nullptr;
    bool ended = false;
    int result = 0;
};

struct MenuItem {
    UINT flags = 0;
    uintptr_t id = 0;
    std::string text;
    HMENU popup = nullptr;
};

struct Menu {
    std::vector<MenuItem> items;
};

// nullptr for a handle that is not (or no longer) a window or menu.
Window *findWindow(HWND handle);
Menu *findMenu(HMENU handle);

// The program's first top-level window, and the dialog shown last.
HWND mainWindow();
HWND activeDialog();

// The program's resources by name, or nullptr.
const MENUTEMPLATE *findMenuResource(LPCSTR name);
const DLGTEMPLATE *findDialogResource(LPCSTR name);
const char *const *findIconResource(LPCSTR name);

// The XPM lines of an icon handle from LoadIcon, or nullptr.
const char *const *iconImage(HICON icon);

// Any thread: no message waits in the program's queue, so everything the
// person did so far has been dealt with.
bool messageQueueEmpty();

// Any thread: a signal asked the program to close. A front end then lets no
// message box wait for the person.
bool closeRequested();

// Procedure instances made and not yet freed.
int liveProcInstances();

} // namespace platform
