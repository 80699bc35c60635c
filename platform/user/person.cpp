// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// A person's actions become the messages a program would receive for them.
#include "front_end.h"
#include "person.h"
#include "window_model.h"

namespace platform::person {

// Posted and not sent, so the command waits its turn behind earlier messages. The window's enabled
// state is tested now, not when the command is delivered.
void chooseSystemMenuItem(HWND window, UINT command) {
    Window *target = findWindow(window);
    if (target && target->enabled)
        PostMessage(window, WM_SYSCOMMAND, command, 0);
}

void doubleClickIcon(HWND window) {
    if (IsIconic(window))
        chooseSystemMenuItem(window, SC_RESTORE);
}

// Changes the text directly instead of sending WM_SETTEXT, which would raise programChanges and
// count as the program's doing.
void typeInto(HWND control, const std::string &text) {
    Window *target = findWindow(control);
    if (!target || (target->kind != WindowKind::Edit && target->kind != WindowKind::ComboBox))
        return;
    target->text = text;
    if (target->kind == WindowKind::ComboBox)
        target->selection = -1;
    frontEnd().controlChanged(control);
}

// An index outside the list is ignored, so -1 cannot be used to clear the selection.
void pickItem(HWND comboBox, int index) {
    Window *target = findWindow(comboBox);
    if (!target || target->kind != WindowKind::ComboBox || index < 0 || size_t(index) >= target->items.size())
        return;
    target->selection = index;
    target->text = target->items[size_t(index)];
    frontEnd().controlChanged(comboBox);
}

// The dialog, not the button, gets the message: a button with id 5 arrives there as WM_COMMAND
// with wParam 5.
void click(HWND button) {
    Window *target = findWindow(button);
    if (target && target->kind == WindowKind::Button && target->enabled)
        PostMessage(target->parent, WM_COMMAND, WPARAM(target->id), 0);
}

void focus(HWND control) { SetFocus(control); }

void pressKey(HWND dialog, WORD key) { PostMessage(dialog, WM_KEYDOWN, key, 0); }

void closeDialog(HWND dialog) { PostMessage(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); }

} // namespace platform::person
