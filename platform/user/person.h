// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// What a person does to the windows on screen, as the front ends (and the
// tests, in a person's place) report it to the windowing layer.
#pragma once

#include <string>

#include "windows.h"

namespace platform::person {

// An item of a window's system menu (a standard entry or one the program
// added). Nothing happens while the window is disabled by a modal dialog.
void chooseSystemMenuItem(HWND window, UINT command);
// Double-clicking an icon asks to restore it.
void doubleClickIcon(HWND window);

// Typing replaces the text of an edit control or of a combo box's edit
// field; in a combo box it leaves the list with no selection.
void typeInto(HWND control, const std::string &text);
// Picking an entry of a combo box's list selects it and shows its text.
void pickItem(HWND comboBox, int index);
void click(HWND button);
void focus(HWND control);
// VK_RETURN, VK_ESCAPE or VK_TAB in a dialog.
void pressKey(HWND dialog, WORD key);
// The dialog's own system-menu Close (or its title bar's close button).
void closeDialog(HWND dialog);

} // namespace platform::person
