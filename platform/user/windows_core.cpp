// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Window classes, the window table and the delivery of messages to windows,
// the default window procedure, menus, icons and procedure instances.
// Everything here runs on the program's thread.
#include <atomic>
#include <cctype>
#include <map>
#include <memory>

#include "front_end.h"
#include "window_model.h"
#include "windows_internal.h"

namespace platform {
namespace {

// Keyed by the lowercased name, so class names match without regard to case.
std::map<std::string, WNDCLASS> classes;
// The table owns its windows. A Window pointer stays valid while others are added or removed, but
// not after its own entry is erased.
std::map<uintptr_t, std::unique_ptr<Window>> windows;
std::map<uintptr_t, std::unique_ptr<Menu>> menus;
// Windows and menus draw from the same counter and numbers are not handed out again, so a stale
// handle finds nothing instead of a newer window.
uintptr_t nextHandle = 0x100;
// Atomic because a close request reads it from the thread that waits for signals.
std::atomic<HWND> firstTopLevel{nullptr};
std::atomic<bool> closeBeforeWindow{false}; // asked for before the main window existed
std::atomic<bool> closing{false};
int procInstances = 0;

std::string lowercase(LPCSTR text) {
    // Null counts as an empty name. The cast below matters because tolower is undefined for
    // negative values, which a plain char above 127 can have.
    std::string s = text ? text : "";
    for (char &c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The ids are the WM_SYSCOMMAND codes themselves, so a chosen entry's id can be posted to the
// window as it is.
HMENU makeSystemMenu() {
    HMENU menu = newMenu();
    AppendMenu(menu, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenu(menu, MF_STRING, SC_MOVE, "&Move");
    AppendMenu(menu, MF_STRING, SC_SIZE, "&Size");
    AppendMenu(menu, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenu(menu, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenu(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenu(menu, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    return menu;
}

} // namespace

// The pointer is good only until the window is erased. After a call that may run a window
// procedure, look the handle up again.
Window *findWindow(HWND handle) {
    auto it = windows.find(reinterpret_cast<uintptr_t>(handle));
    return it == windows.end() ? nullptr : it->second.get();
}

Menu *findMenu(HMENU handle) {
    auto it = menus.find(reinterpret_cast<uintptr_t>(handle));
    return it == menus.end() ? nullptr : it->second.get();
}

// Takes ownership. The handle is written into the window before the move, after which the local
// pointer is empty.
HWND newWindow(std::unique_ptr<Window> window) {
    HWND handle = reinterpret_cast<HWND>(nextHandle++);
    window->handle = handle;
    windows[reinterpret_cast<uintptr_t>(handle)] = std::move(window);
    return handle;
}

void eraseWindow(HWND handle) { windows.erase(reinterpret_cast<uintptr_t>(handle)); }

// Returns a copy of the handles, so the caller may change the table while going through them. The
// parent field also links controls to their dialog, so the result can hold more than dialogs.
std::vector<HWND> windowsOwnedBy(HWND owner) {
    std::vector<HWND> owned;
    for (auto &[key, window] : windows)
        if (window->parent == owner)
            owned.push_back(window->handle);
    return owned;
}

HMENU newMenu() {
    HMENU handle = reinterpret_cast<HMENU>(nextHandle++);
    menus[reinterpret_cast<uintptr_t>(handle)] = std::make_unique<Menu>();
    return handle;
}

HWND mainWindow() { return firstTopLevel.load(); }

// Takes the same path as Close in the system menu, so the window procedure can react in the same
// way. Before the main window exists the wish is only noted, and CreateWindow posts it.
void requestMainWindowClose() {
    closing = true;
    HWND main = firstTopLevel.load();
    if (main)
        PostMessage(main, WM_SYSCOMMAND, SC_CLOSE, 0);
    else
        closeBeforeWindow = true;
}

bool closeRequested() { return closing.load(); }

// An icon handle is either the address of its image or a small number. The 1 that LoadIcon gives
// for the standard application icon has no image, so the answer is null.
const char *const *iconImage(HICON icon) {
    auto address = reinterpret_cast<uintptr_t>(icon);
    return address > 0xFFFF ? reinterpret_cast<const char *const *>(icon) : nullptr;
}

int liveProcInstances() { return procInstances; }

} // namespace platform

using namespace platform;

ATOM RegisterClass(const WNDCLASS *lpWndClass) {
    if (!lpWndClass || !lpWndClass->lpszClassName || !lpWndClass->lpfnWndProc)
        return 0;
    // Registering a name again replaces the class, while existing windows keep the procedure they
    // copied. Only the pointer to the class name is stored, so the string must stay valid for
    // later CreateWindow calls.
    classes[lowercase(lpWndClass->lpszClassName)] = *lpWndClass;
    return ATOM(classes.size());
}

HWND CreateWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int x, int y, int nWidth,
                  int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE, LPVOID) {
    auto cls = classes.find(lowercase(lpClassName));
    if (cls == classes.end())
        return nullptr;
    auto window = std::make_unique<Window>();
    window->className = cls->second.lpszClassName;
    window->proc = cls->second.lpfnWndProc;
    window->text = lpWindowName ? lpWindowName : "";
    window->style = dwStyle;
    window->parent = hWndParent;
    window->x = x;
    window->y = y;
    window->cx = nWidth;
    window->cy = nHeight;
    window->iconic = (dwStyle & WS_MINIMIZE) != 0;
    window->visible = (dwStyle & WS_VISIBLE) != 0;
    window->menu = hMenu;
    window->icon = cls->second.hIcon;
    if (dwStyle & WS_SYSMENU)
        window->systemMenu = makeSystemMenu();
    HWND handle = newWindow(std::move(window));
    HWND none = nullptr;
    // Only a window without a parent can become the main window, and only while there is none,
    // since the exchange succeeds just when the slot is null. An earlier close request is posted,
    // so it waits for the message loop and comes after WM_CREATE.
    if (!hWndParent && firstTopLevel.compare_exchange_strong(none, handle) && closeBeforeWindow)
        PostMessage(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    // The window procedure refuses the window by answering -1. It then still receives WM_DESTROY,
    // so its clean-up must cope with a creation that stopped halfway.
    if (SendMessage(handle, WM_CREATE, 0, 0) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    return handle;
}

BOOL DestroyWindow(HWND hWnd) {
    Window *window = findWindow(hWnd);
    if (!window)
        return FALSE;
    // Owned dialogs end with their owner.
    for (HWND owned : windowsOwnedBy(hWnd))
        if (Window *dialog = findWindow(owned); dialog && dialog->kind == WindowKind::Dialog) {
            // Only marked here: the DialogBox call that runs the dialog erases it and returns -1.
            dialog->ended = true;
            dialog->result = -1;
        }
    // WM_DESTROY and the front end's notice come while the handle still works, so both can look
    // the window up. Erasing it earlier would make SendMessage drop the message.
    SendMessage(hWnd, WM_DESTROY, 0, 0);
    frontEnd().windowDestroyed(hWnd);
    eraseWindow(hWnd);
    // The main window's slot is cleared only if it holds this window. A failed exchange overwrites
    // its first argument, hence the copy.
    HWND destroyed = hWnd;
    firstTopLevel.compare_exchange_strong(destroyed, nullptr);
    return TRUE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    Window *window = findWindow(hWnd);
    if (!window)
        return FALSE;
    // The result is the earlier visibility, not success: showing a hidden window returns FALSE. A
    // minimized window still counts as visible, because only SW_HIDE clears that flag.
    BOOL wasVisible = window->visible;
    window->visible = nCmdShow != SW_HIDE;
    if (nCmdShow == SW_SHOWMINNOACTIVE || nCmdShow == SW_SHOWMINIMIZED || nCmdShow == SW_MINIMIZE)
        window->iconic = true;
    else if (nCmdShow == SW_SHOWNORMAL || nCmdShow == SW_RESTORE || nCmdShow == SW_SHOWMAXIMIZED)
        window->iconic = false;
    frontEnd().windowShown(hWnd);
    return wasVisible;
}

void UpdateWindow(HWND) {}

BOOL IsIconic(HWND hWnd) {
    Window *window = findWindow(hWnd);
    return window && window->iconic;
}

// Closing goes in steps, from SC_CLOSE to WM_CLOSE to DestroyWindow. A window procedure can keep
// its window open by handling WM_CLOSE itself.
LRESULT DefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_SYSCOMMAND:
        switch (wParam) {
        case SC_CLOSE:
            SendMessage(hWnd, WM_CLOSE, 0, 0);
            return 0;
        // A window that is not an icon ignores both commands.
        case SC_RESTORE:
        case SC_MAXIMIZE:
            // An icon opens only if its window agrees.
            if (IsIconic(hWnd) && SendMessage(hWnd, WM_QUERYOPEN, 0, 0))
                ShowWindow(hWnd, wParam == SC_MAXIMIZE ? SW_SHOWMAXIMIZED : SW_RESTORE);
            return 0;
        case SC_MINIMIZE:
            ShowWindow(hWnd, SW_MINIMIZE);
            return 0;
        case SC_MOVE:
            frontEnd().moveWindow(hWnd);
            return 0;
        default:
            return 0;
        }
    case WM_CLOSE:
        DestroyWindow(hWnd);
        return 0;
    // Agrees by default. A window procedure that answers 0 keeps its window an icon.
    case WM_QUERYOPEN:
        return TRUE;
    default:
        return 0;
    }
}

// Rebuilds a tree from a flat list. Level 0 items go into the menu itself, deeper ones into the
// latest level 0 popup: File at 0, Open at 1, Help at 0, About at 1 puts Open under File and About
// under Help. A deeper item before any such popup is skipped.
HMENU LoadMenu(HINSTANCE, LPCSTR lpMenuName) {
    const MENUTEMPLATE *resource = findMenuResource(lpMenuName);
    if (!resource)
        return nullptr;
    HMENU menu = newMenu();
    HMENU popup = nullptr;
    for (int i = 0; i < resource->count; ++i) {
        const MENUITEMTEMPLATE &item = resource->items[i];
        HMENU target = item.level == 0 ? menu : popup;
        if (!target)
            continue;
        if (item.flags & MF_POPUP) {
            HMENU sub = newMenu();
            AppendMenu(target, item.flags, reinterpret_cast<uintptr_t>(sub), item.text);
            if (item.level == 0)
                popup = sub;
        } else {
            AppendMenu(target, item.flags, item.id, item.text);
        }
    }
    return menu;
}

// Gives the window's own menu and not a copy, so entries appended to it appear there at once. A
// window made without WS_SYSMENU has none.
HMENU GetSystemMenu(HWND hWnd, BOOL) {
    Window *window = findWindow(hWnd);
    return window ? window->systemMenu : nullptr;
}

BOOL AppendMenu(HMENU hMenu, UINT wFlags, uintptr_t wIDNewItem, LPCSTR lpNewItem) {
    Menu *menu = findMenu(hMenu);
    if (!menu)
        return FALSE;
    MenuItem item;
    item.flags = wFlags;
    item.text = (wFlags & MF_SEPARATOR) || !lpNewItem ? "" : lpNewItem;
    // The flags decide what the third argument means: a menu handle for a popup, otherwise a
    // command id. A popup must already exist, or nothing is added.
    if (wFlags & MF_POPUP) {
        item.popup = reinterpret_cast<HMENU>(wIDNewItem);
        if (!findMenu(item.popup))
            return FALSE;
    } else {
        item.id = wIDNewItem;
    }
    menu->items.push_back(item);
    return TRUE;
}

HICON LoadIcon(HINSTANCE, LPCSTR lpIconName) {
    // The address of the image serves as the handle, so nothing is allocated and iconImage can
    // turn it back.
    if (const char *const *image = findIconResource(lpIconName))
        return reinterpret_cast<HICON>(const_cast<char **>(image));
    return lpIconName == IDI_APPLICATION ? reinterpret_cast<HICON>(1) : nullptr;
}

HCURSOR LoadCursor(HINSTANCE, LPCSTR lpCursorName) {
    return lpCursorName == IDC_ARROW ? reinterpret_cast<HCURSOR>(1) : nullptr;
}

// Procedure instances bind a procedure to the program's data; here every
// procedure already is, so the instance is the procedure itself.
FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE) {
    ++procInstances;
    return lpProc;
}

// Only the count changes; the procedure itself stays callable.
void FreeProcInstance(FARPROC lpProc) {
    if (lpProc)
        --procInstances;
}

LRESULT DispatchMessage(const MSG *lpMsg) {
    // A message without a window, such as one posted to null, has no procedure to go to and is
    // dropped.
    if (!lpMsg || !lpMsg->hwnd)
        return 0;
    return SendMessage(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

// Calls the procedure directly and returns its answer, past the queue, so a sent message overtakes
// posted ones. An unknown or destroyed window answers 0.
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    Window *window = findWindow(hWnd);
    if (!window)
        return 0;
    switch (window->kind) {
    case WindowKind::TopLevel:
        return window->proc(hWnd, message, wParam, lParam);
    case WindowKind::Dialog:
        return dialogWindowProc(*window, message, wParam, lParam);
    default:
        return controlWindowProc(*window, message, wParam, lParam);
    }
}
