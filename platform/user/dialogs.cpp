// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The dialog manager: modal dialogs from templates, their keyboard rules,
// and the static, button, edit and combo box controls.
#include <algorithm>
#include <cstring>

#include "front_end.h"
#include "window_model.h"
#include "windows_internal.h"

namespace platform {
namespace {

// The innermost open dialog. DialogBox saves the earlier value and puts it back, so nested dialogs
// unwind like a stack.
HWND lastDialog = nullptr;

// The comparison is exact, case included, and a class name that matches none of the three becomes
// a static control.
WindowKind kindOf(LPCSTR className) {
    if (std::strcmp(className, DLGC_BUTTON) == 0)
        return WindowKind::Button;
    if (std::strcmp(className, DLGC_EDIT) == 0)
        return WindowKind::Edit;
    if (std::strcmp(className, DLGC_COMBOBOX) == 0)
        return WindowKind::ComboBox;
    return WindowKind::Static;
}

bool takesFocus(const Window &control) {
    return (control.style & WS_TABSTOP) && control.visible && control.enabled;
}

HWND firstTabStop(const Window &dialog) {
    for (HWND handle : dialog.controls)
        if (Window *control = findWindow(handle); control && takesFocus(*control))
            return handle;
    return nullptr;
}

// Searches from the control after the focused one and wraps round. With five controls and the
// focus on index 3, it tries 4, 0, 1, 2 and last 3 itself. Without a focused control the search
// starts at index 0, and if nothing takes the focus it stays where it is.
HWND nextTabStop(const Window &dialog) {
    auto &controls = dialog.controls;
    auto at = std::find(controls.begin(), controls.end(), dialog.focus);
    size_t start = at == controls.end() ? 0 : size_t(at - controls.begin()) + 1;
    for (size_t i = 0; i < controls.size(); ++i) {
        HWND handle = controls[(start + i) % controls.size()];
        if (Window *control = findWindow(handle); control && takesFocus(*control))
            return handle;
    }
    return dialog.focus;
}

bool isPushButton(const Window &control) { return control.kind == WindowKind::Button; }

// Enter presses the focused push button, else the default one, else OK.
int enterCommand(const Window &dialog) {
    if (Window *focused = findWindow(dialog.focus); focused && isPushButton(*focused))
        return focused->id;
    for (HWND handle : dialog.controls)
        if (Window *control = findWindow(handle); control && isPushButton(*control) && (control->style & BS_DEFPUSHBUTTON))
            return control->id;
    return IDOK;
}

// Enters the dialog in the window table first, because its controls need its handle as their
// parent. The dialog keeps a pointer to the template, so the template must outlive it.
HWND createDialog(const DLGTEMPLATE &resource, HWND owner, DLGPROC procedure) {
    auto dialog = std::make_unique<Window>();
    dialog->kind = WindowKind::Dialog;
    dialog->className = "#dialog";
    dialog->dialogProc = procedure;
    dialog->text = resource.caption;
    dialog->style = resource.style;
    dialog->parent = owner;
    dialog->x = resource.x;
    dialog->y = resource.y;
    dialog->cx = resource.cx;
    dialog->cy = resource.cy;
    dialog->dialogTemplate = &resource;
    HWND handle = newWindow(std::move(dialog));
    for (int i = 0; i < resource.count; ++i) {
        const DLGITEMTEMPLATE &item = resource.items[i];
        auto control = std::make_unique<Window>();
        control->kind = kindOf(item.className);
        control->className = item.className;
        // Edit fields and combo boxes start empty; the others show their text.
        if (control->kind != WindowKind::Edit && control->kind != WindowKind::ComboBox && item.text)
            control->text = item.text;
        control->id = item.id;
        control->style = item.style;
        control->parent = handle;
        control->x = item.x;
        control->y = item.y;
        control->cx = item.cx;
        control->cy = item.cy;
        control->visible = (item.style & WS_VISIBLE) != 0;
        // An icon control's text is the name of its icon. The style's low four bits hold the
        // static control's type, so they are compared as a number and not tested as a flag.
        if (control->kind == WindowKind::Static && (item.style & 0xF) == SS_ICON)
            control->icon = LoadIcon(nullptr, item.text);
        HWND controlHandle = newWindow(std::move(control));
        // The dialog was moved into the window table above, so it is reached through its handle.
        // Adding controls in template order sets the order Tab follows.
        findWindow(handle)->controls.push_back(controlHandle);
    }
    return handle;
}

// The controls go first, since the list of their handles disappears with the dialog.
void destroyDialog(HWND handle) {
    if (Window *dialog = findWindow(handle)) {
        for (HWND control : dialog->controls)
            eraseWindow(control);
        eraseWindow(handle);
    }
}

// Truncates to fit and always ends the copy with a zero byte: "Volume" into 5 bytes gives "Volu"
// and returns 4. The early return for size 0 also keeps the subtraction below from wrapping round.
int copyText(const std::string &text, LPSTR out, WPARAM size) {
    if (!out || size == 0)
        return 0;
    size_t n = std::min<size_t>(text.size(), size_t(size) - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return int(n);
}

} // namespace

HWND activeDialog() { return findWindow(lastDialog) ? lastDialog : nullptr; }

// The dialog procedure sees each message first. A nonzero answer means it has dealt with the
// message, and the defaults below are skipped.
LRESULT dialogWindowProc(Window &dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND handle = dialog.handle;
    if (dialog.dialogProc(handle, message, wParam, lParam))
        return TRUE;
    // What the dialog procedure leaves alone, the dialog manager does.
    switch (message) {
    // Enter and Escape come back as WM_COMMAND through SendMessage, so the dialog procedure
    // handles them exactly as it handles a button press.
    case WM_KEYDOWN:
        if (wParam == VK_RETURN)
            SendMessage(handle, WM_COMMAND, WPARAM(enterCommand(dialog)), 0);
        else if (wParam == VK_ESCAPE)
            SendMessage(handle, WM_COMMAND, IDCANCEL, 0);
        else if (wParam == VK_TAB)
            SetFocus(nextTabStop(dialog));
        return TRUE;
    // Close, like Escape, only reports IDCANCEL. The dialog stays open until its procedure answers
    // that by calling EndDialog.
    case WM_SYSCOMMAND:
        if (wParam == SC_CLOSE)
            SendMessage(handle, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    case WM_CLOSE:
        SendMessage(handle, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
    default:
        return FALSE;
    }
}

// Cases that break out of the switch count as changes by the program: they raise programChanges
// and notify the front end. Cases that return directly only read, or are unknown messages, and
// must not do either.
LRESULT controlWindowProc(Window &control, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    switch (message) {
    case WM_SETTEXT:
        control.text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        if (control.kind == WindowKind::ComboBox)
            control.selection = -1;
        control.selectionStart = control.selectionEnd = 0; // the caret before the text
        result = TRUE;
        break;
    case WM_GETTEXT:
        return copyText(control.text, reinterpret_cast<LPSTR>(lParam), wParam);
    case WM_GETTEXTLENGTH:
        return LRESULT(control.text.size());
    // Both ends are packed in lParam, the start in the low word and the end in the high word:
    // 0x00050002 selects from 2 to 5.
    case EM_SETSEL:
        control.selectionStart = LOWORD(lParam);
        control.selectionEnd = HIWORD(lParam);
        result = TRUE;
        break;
    case CB_RESETCONTENT:
        control.items.clear();
        control.selection = -1;
        control.text.clear();
        result = TRUE;
        break;
    // Index 0xFFFF, which is -1 in 16 bits, appends, and an index past the end is brought back to
    // the end. The selection follows its entry: with entry 2 selected, inserting at 1 moves it to
    // 3, while inserting at 3 leaves it. No selection, -1, is below every position and stays.
    case CB_INSERTSTRING: {
        std::string item = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        size_t at = wParam == 0xFFFF ? control.items.size() : std::min<size_t>(wParam, control.items.size());
        control.items.insert(control.items.begin() + long(at), item);
        if (control.selection >= int(at))
            ++control.selection;
        result = LRESULT(at);
        break;
    }
    // An index outside the list, 0xFFFF included, clears both selection and text and answers
    // CB_ERR. That still counts as a change, since the front end has to show the emptied field.
    case CB_SETCURSEL:
        if (wParam == 0xFFFF || wParam >= control.items.size()) {
            control.selection = -1;
            control.text.clear();
            result = CB_ERR;
        } else {
            control.selection = wParam;
            control.text = control.items[wParam];
            result = wParam;
        }
        break;
    case CB_GETCURSEL:
        return control.selection;
    default:
        return 0;
    }
    ++control.programChanges;
    frontEnd().controlChanged(control.handle);
    return result;
}

} // namespace platform

using namespace platform;

// Runs a message loop of its own until the dialog ends, so the caller waits here while other
// windows still receive their messages. Returns the value given to EndDialog, or -1 if the dialog
// could not be made, was destroyed, or the program is quitting.
int DialogBox(HINSTANCE, LPCSTR lpTemplateName, HWND hWndParent, FARPROC lpDialogFunc) {
    const DLGTEMPLATE *resource = findDialogResource(lpTemplateName);
    if (!resource || !lpDialogFunc)
        return -1;
    HWND handle = createDialog(*resource, hWndParent, reinterpret_cast<DLGPROC>(lpDialogFunc));
    HWND previous = lastDialog;
    lastDialog = handle;
    Window *owner = findWindow(hWndParent);
    // The owner's state is remembered and not assumed, so an owner that was already disabled stays
    // disabled afterwards.
    bool ownerWasEnabled = owner && owner->enabled;
    if (owner)
        owner->enabled = false;

    // TRUE from WM_INITDIALOG: the dialog manager gives the focus to the
    // first control that takes it; FALSE: the procedure has set it.
    if (dialogWindowProc(*findWindow(handle), WM_INITDIALOG, 0, 0))
        SetFocus(firstTabStop(*findWindow(handle)));
    // WM_INITDIALOG has run by now, so the front end first meets the dialog with its controls
    // filled in. The handle is looked up again because the procedure may have destroyed the
    // window.
    if (Window *dialog = findWindow(handle))
        dialog->visible = true;
    frontEnd().dialogOpened(handle);

    int result = -1;
    for (;;) {
        // Looked up on each pass, because a dispatched message may have destroyed the dialog.
        // Testing for the end before GetMessage lets a dialog that ended itself in WM_INITDIALOG
        // return without waiting for a message.
        Window *dialog = findWindow(handle);
        if (!dialog || dialog->ended) {
            result = dialog ? dialog->result : -1;
            break;
        }
        MSG msg;
        if (!GetMessage(&msg, nullptr, 0, 0)) {
            PostQuitMessage(msg.wParam); // for the loop outside
            break;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }

    // The front end hears of the closing before destroyDialog erases the windows.
    frontEnd().dialogClosed(handle);
    destroyDialog(handle);
    lastDialog = previous;
    // The owner may have been destroyed while the loop ran, so the pointer from before the loop
    // cannot be used.
    if ((owner = findWindow(hWndParent)))
        owner->enabled = ownerWasEnabled;
    return result;
}

// Only marks the dialog. DialogBox erases it once the current message has returned, so the dialog
// procedure can still use its controls after this call.
void EndDialog(HWND hDlg, int nResult) {
    Window *dialog = findWindow(hDlg);
    if (!dialog || dialog->kind != WindowKind::Dialog)
        return;
    dialog->ended = true;
    dialog->result = nResult;
    frontEnd().wake();
}

// If two controls share an id, the first in template order is found.
HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    Window *dialog = findWindow(hDlg);
    if (!dialog)
        return nullptr;
    for (HWND handle : dialog->controls)
        if (Window *control = findWindow(handle); control && control->id == nIDDlgItem)
            return handle;
    return nullptr;
}

// The focus is kept in the dialog, so only a dialog's control can take it. For any other handle,
// null included, nothing changes. A null result can therefore also mean that no control had the
// focus before.
HWND SetFocus(HWND hWnd) {
    Window *control = findWindow(hWnd);
    if (!control)
        return nullptr;
    Window *dialog = findWindow(control->parent);
    if (!dialog || dialog->kind != WindowKind::Dialog)
        return nullptr;
    HWND previous = dialog->focus;
    dialog->focus = hWnd;
    frontEnd().controlChanged(hWnd);
    return previous;
}

// An unknown id gives a null handle, which SendMessage answers with 0.
LRESULT SendDlgItemMessage(HWND hDlg, int nIDDlgItem, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(GetDlgItem(hDlg, nIDDlgItem), message, wParam, lParam);
}

// Null strings become empty ones here, because a std::string must not be built from a null
// pointer.
int MessageBox(HWND hWndParent, LPCSTR lpText, LPCSTR lpCaption, UINT wType) {
    return frontEnd().messageBox(hWndParent, lpText ? lpText : "", lpCaption ? lpCaption : "", wType);
}

void MessageBeep(UINT) { frontEnd().beep(); }
