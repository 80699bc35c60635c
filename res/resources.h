// The program's resources as data: menus, dialog templates and the icon,
// looked up by name like the resources of a program file.
#ifndef VANTREL_RESOURCES_H
#define VANTREL_RESOURCES_H

#include "windows.h"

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

const MENUTEMPLATE *FindMenuResource(LPCSTR name);
const DLGTEMPLATE *FindDialogResource(LPCSTR name);
// The icon as XPM lines (width, height, colours and pixels), or NULL.
const char *const *FindIconResource(LPCSTR name);

#endif
