// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The windowing and kernel services as the system's own code sees them.
// Written for this project; sizes are those the system relies on.
#ifndef VANTREL_WINDOWS_H
#define VANTREL_WINDOWS_H

#include <stddef.h>
#include <stdint.h>

// Calling-convention words of the original sources; nothing on this platform.
#define FAR
#define NEAR
#define PASCAL
#define CALLBACK
#define WINAPI
#define _export

typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint16_t UINT;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef int BOOL;
typedef uint16_t ATOM;
typedef WORD WPARAM;
// Carries pointers (texts for WM_SETTEXT, CB_INSERTSTRING), so it is as wide
// as a pointer here.
typedef intptr_t LPARAM;
typedef LONG LRESULT;

typedef char *LPSTR;
typedef const char *LPCSTR;
typedef void *LPVOID;

#define TRUE 1
#define FALSE 0
// Null as the platform has it: a plain 0, for handles of every kind.
#undef NULL
#define NULL 0

#define LOWORD(l) ((WORD)((DWORD)(l) & 0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
#define LOBYTE(w) ((BYTE)((w) & 0xFF))
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | (((DWORD)(WORD)(hi)) << 16)))

// Opaque handles of the windowing layer.
typedef struct HINSTANCE__ *HINSTANCE;
typedef struct HWND__ *HWND;
typedef struct HMENU__ *HMENU;
typedef struct HICON__ *HICON;
typedef struct HCURSOR__ *HCURSOR;
typedef struct HBRUSH__ *HBRUSH;
typedef HINSTANCE HANDLE;

typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL(CALLBACK *DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK *FARPROC)(void);

typedef struct tagWNDCLASS {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
} WNDCLASS;

typedef struct tagPOINT {
    int x, y;
} POINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG;

// Window messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_QUERYOPEN 0x0013
#define WM_KEYDOWN 0x0100
#define WM_CHAR 0x0102
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112

// System-menu commands (WM_SYSCOMMAND wParam).
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_CLOSE 0xF060
#define SC_RESTORE 0xF120

// Virtual keys a dialog reacts to.
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_ESCAPE 0x1B

// Edit and combo box messages.
#define EM_SETSEL 0x0401
#define CB_ERR (-1)
#define CB_INSERTSTRING 0x0402
#define CB_RESETCONTENT 0x0403
#define CB_SETCURSEL 0x0404
#define CB_GETCURSEL 0x0405

// Dialog command ids.
#define IDOK 1
#define IDCANCEL 2

// Class and window styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define WS_OVERLAPPED 0x00000000L
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_MINIMIZE 0x20000000L
#define WS_VISIBLE 0x10000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_VSCROLL 0x00200000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_OVERLAPPEDWINDOW \
    (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define CW_USEDEFAULT ((int)0x8000)

// ShowWindow commands.
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_RESTORE 9

// Control styles (dialog templates).
#define SS_LEFT 0x0000L
#define SS_CENTER 0x0001L
#define SS_RIGHT 0x0002L
#define SS_ICON 0x0003L
#define SS_BLACKRECT 0x0004L
#define BS_PUSHBUTTON 0x0000L
#define BS_DEFPUSHBUTTON 0x0001L
#define ES_LEFT 0x0000L
#define ES_AUTOHSCROLL 0x0080L
#define CBS_DROPDOWN 0x0002L
#define DS_MODALFRAME 0x0080L

// Menus.
#define MF_STRING 0x0000
#define MF_GRAYED 0x0001
#define MF_POPUP 0x0010
#define MF_SEPARATOR 0x0800

// Message boxes.
#define MB_OK 0x0000
#define MB_ICONHAND 0x0010

// Stock resources.
#define MAKEINTRESOURCE(i) ((LPCSTR)(uintptr_t)(WORD)(i))
#define IDC_ARROW MAKEINTRESOURCE(32512)
#define IDI_APPLICATION MAKEINTRESOURCE(32512)
#define COLOR_WINDOW 5

// Windowing services.
ATOM RegisterClass(const WNDCLASS *lpWndClass);
HWND CreateWindow(LPCSTR lpClassName, LPCSTR lpWindowName, DWORD dwStyle, int x, int y,
                  int nWidth, int nHeight, HWND hWndParent, HMENU hMenu, HINSTANCE hInstance,
                  LPVOID lpParam);
BOOL DestroyWindow(HWND hWnd);
BOOL ShowWindow(HWND hWnd, int nCmdShow);
void UpdateWindow(HWND hWnd);
BOOL IsIconic(HWND hWnd);
LRESULT DefWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int nExitCode);
BOOL GetMessage(MSG *lpMsg, HWND hWnd, UINT wMsgFilterMin, UINT wMsgFilterMax);
BOOL TranslateMessage(const MSG *lpMsg);
LRESULT DispatchMessage(const MSG *lpMsg);

HMENU LoadMenu(HINSTANCE hInstance, LPCSTR lpMenuName);
HMENU GetSystemMenu(HWND hWnd, BOOL bRevert);
// The id of an MF_POPUP item is the popup's menu handle, so it is as wide as
// a pointer.
BOOL AppendMenu(HMENU hMenu, UINT wFlags, uintptr_t wIDNewItem, LPCSTR lpNewItem);
HICON LoadIcon(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR LoadCursor(HINSTANCE hInstance, LPCSTR lpCursorName);

FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE hInstance);
void FreeProcInstance(FARPROC lpProc);
int DialogBox(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, FARPROC lpDialogFunc);
void EndDialog(HWND hDlg, int nResult);
HWND GetDlgItem(HWND hDlg, int nIDDlgItem);
HWND SetFocus(HWND hWnd);
LRESULT SendDlgItemMessage(HWND hDlg, int nIDDlgItem, UINT message, WPARAM wParam, LPARAM lParam);

int MessageBox(HWND hWndParent, LPCSTR lpText, LPCSTR lpCaption, UINT wType);
void MessageBeep(UINT wType);

// Kernel services.
int wsprintf(LPSTR lpOutput, LPCSTR lpFormat, ...);
void OutputDebugString(LPCSTR lpOutputString);
UINT GetPrivateProfileInt(LPCSTR lpAppName, LPCSTR lpKeyName, int nDefault, LPCSTR lpFileName);
BOOL WritePrivateProfileString(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                               LPCSTR lpFileName);

// The program's entry, called by the platform's main().
int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdParam, int nCmdShow);

// A library's entry and exit, called by the platform when it loads and
// unloads the library; the library defines them.
int FAR PASCAL LibMain(HANDLE hInstance, WORD wDataSeg, WORD wHeapSize, LPSTR lpCmdLine);
extern "C" void FAR PASCAL WEP(WORD wParam);

// Resources as the program file carries them: menus, dialog templates and
// icons, which the platform finds by name in the program's resource table.

// One menu item; `level` nests items under the MF_POPUP item before them.
typedef struct {
    int level;
    UINT flags;
    UINT id;
    LPCSTR text;
} MENUITEMTEMPLATE;

typedef struct {
    LPCSTR name;
    const MENUITEMTEMPLATE *items;
    int count;
} MENUTEMPLATE;

// Control classes of dialog items.
#define DLGC_STATIC "static"
#define DLGC_BUTTON "button"
#define DLGC_EDIT "edit"
#define DLGC_COMBOBOX "combobox"

typedef struct {
    LPCSTR className;
    LPCSTR text; // for an SS_ICON static, the icon's name
    int id;
    int x, y, cx, cy; // dialog units
    DWORD style;
} DLGITEMTEMPLATE;

typedef struct {
    LPCSTR name;
    LPCSTR caption;
    int x, y, cx, cy; // dialog units
    LPCSTR faceName;
    int pointSize;
    DWORD style;
    const DLGITEMTEMPLATE *items;
    int count;
} DLGTEMPLATE;

// An icon as XPM lines: width, height, colours, then the pixels.
typedef struct {
    LPCSTR name;
    const char *const *image;
} ICONTEMPLATE;

typedef struct {
    const MENUTEMPLATE *menus;
    int menuCount;
    const DLGTEMPLATE *dialogs;
    int dialogCount;
    const ICONTEMPLATE *icons;
    int iconCount;
} RESOURCETABLE;

// The program's resources (res/), bound into the program as the resource
// compiler binds them into a program file.
extern const RESOURCETABLE programResources;

#endif
