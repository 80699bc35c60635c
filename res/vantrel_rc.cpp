// Vantrel's resources: the menus, the three dialogs and the icon.
#include <string.h>
#include <strings.h>

#include "resources.h"
#include "vantrel_icon.xpm"

static const MENUITEMTEMPLATE mainMenu[] = {
    {0, MF_POPUP, 0, "&File"},
    {1, MF_STRING, 115, "&About..."},
    {1, MF_STRING, 113, "E&xit"},
    {0, MF_POPUP, 0, "&Midi"},
    {1, MF_STRING, 112, "&Configure..."},
    {1, MF_STRING, 114, "&Split Map..."},
};

static const MENUITEMTEMPLATE midiMenu[] = {
    {0, MF_STRING, 112, "&Configure..."},
    {0, MF_STRING, 114, "&Split Map..."},
};

#define CHILD (WS_CHILD | WS_VISIBLE)
#define DIALOG_STYLE (DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU)

static const DLGITEMTEMPLATE midiConfig[] = {
    {DLGC_COMBOBOX, "", 109, 29, 27, 132, 36, CHILD | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP | WS_GROUP},
    {DLGC_COMBOBOX, "", 105, 29, 63, 132, 36, CHILD | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP},
    {DLGC_BUTTON, "&Ok", 1, 51, 99, 40, 14, CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {DLGC_BUTTON, "C&ancel", 2, 107, 99, 40, 14, CHILD | BS_PUSHBUTTON | WS_TABSTOP},
    {DLGC_STATIC, "Input Device:", -1, 29, 11, 46, 8, CHILD | SS_LEFT},
    {DLGC_STATIC, "Output Device:", 102, 29, 51, 51, 8, CHILD | SS_LEFT},
};

#define EDIT_STYLE (CHILD | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL)

static const DLGITEMTEMPLATE splitSet[] = {
    {DLGC_STATIC, "Channel", 102, 11, 28, 29, 8, CHILD | SS_LEFT},
    {DLGC_STATIC, "Split Point", 120, 51, 21, 32, 17, CHILD | SS_CENTER},
    {DLGC_STATIC, "Channel Below", 122, 90, 22, 32, 16, CHILD | SS_CENTER},
    {DLGC_STATIC, "Channel", 153, 166, 28, 29, 8, CHILD | SS_LEFT},
    {DLGC_STATIC, "Split Point", 156, 208, 22, 32, 17, CHILD | SS_CENTER},
    {DLGC_STATIC, "Channel Below", 158, 247, 22, 32, 16, CHILD | SS_CENTER},
    {DLGC_STATIC, "", 119, 147, 16, 3, 138, CHILD | SS_BLACKRECT},
    {DLGC_STATIC, "1.", 101, 12, 45, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "2.", 117, 11, 57, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "3.", 103, 12, 69, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "4.", 104, 12, 81, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "5.", 107, 12, 93, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "6.", 114, 12, 105, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "7.", 115, 12, 117, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "8.", 116, 12, 129, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "9.", 145, 167, 47, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "10.", 152, 167, 59, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "11.", 146, 167, 71, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "12.", 147, 167, 83, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "13.", 148, 167, 95, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "14.", 149, 167, 107, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "15.", 150, 167, 119, 18, 8, CHILD | SS_RIGHT},
    {DLGC_STATIC, "16.", 151, 167, 131, 18, 8, CHILD | SS_RIGHT},
    {DLGC_EDIT, "", 240, 52, 43, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 200, 90, 43, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 241, 52, 55, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 201, 90, 55, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 242, 52, 67, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 202, 90, 67, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 243, 52, 79, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 203, 90, 79, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 244, 52, 91, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 204, 90, 91, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 245, 52, 103, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 205, 90, 103, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 246, 52, 115, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 206, 90, 115, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 247, 52, 127, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 207, 90, 127, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 248, 209, 44, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 208, 247, 44, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 249, 209, 56, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 209, 247, 56, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 250, 209, 68, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 210, 247, 68, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 251, 209, 80, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 211, 247, 80, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 252, 209, 92, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 212, 247, 92, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 253, 209, 104, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 213, 247, 104, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 254, 209, 116, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 214, 247, 116, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 255, 209, 128, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", 215, 247, 128, 32, 12, EDIT_STYLE},
    {DLGC_BUTTON, "&Ok", 1, 106, 174, 40, 14, CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {DLGC_BUTTON, "C&ancel", 2, 162, 174, 40, 14, CHILD | BS_PUSHBUTTON | WS_TABSTOP},
};

static const DLGITEMTEMPLATE aboutBox[] = {
    {DLGC_STATIC, "MIDI Vantrel Version 0.1 Beta", 101, 41, 16, 102, 8, CHILD | SS_CENTER},
    {DLGC_BUTTON, "&OK", 1, 72, 82, 40, 14, CHILD | BS_PUSHBUTTON | WS_TABSTOP},
    {DLGC_STATIC, "(c) 2026 The Vantrel authors", 103, 41, 27, 109, 8, CHILD | SS_CENTER},
    {DLGC_STATIC, "Vantrel", -1, 8, 16, 18, 20, CHILD | SS_ICON},
    {DLGC_STATIC, "A MIDI thru box for Linux", 102, 41, 42, 103, 8, CHILD | SS_LEFT},
    {DLGC_STATIC, "Help: see its README", 104, 41, 50, 84, 8, CHILD | SS_LEFT},
};

#define COUNT(a) (int)(sizeof(a) / sizeof((a)[0]))

static const MENUTEMPLATE menus[] = {
    {"MainMenu", mainMenu, COUNT(mainMenu)},
    {"MidiMenu", midiMenu, COUNT(midiMenu)},
};

static const DLGTEMPLATE dialogs[] = {
    {"MidiConfig", "Vantrel MIDI Configure", 6, 18, 199, 119, "MS Sans Serif", 8, DIALOG_STYLE, midiConfig,
     COUNT(midiConfig)},
    {"SplitSet", "Channel Split Setup", 52, 18, 309, 194, "MS Sans Serif", 8, DIALOG_STYLE, splitSet,
     COUNT(splitSet)},
    {"AboutBox", "About Vantrel", 6, 17, 184, 102, "MS Sans Serif", 8, DIALOG_STYLE, aboutBox, COUNT(aboutBox)},
};

// Resource names compare without regard to case; a numbered resource
// (MAKEINTRESOURCE) is none of these.
#define IS_NAME(name) ((name) && (uintptr_t)(name) > 0xFFFF)
const MENUTEMPLATE *FindMenuResource(LPCSTR name)
{
    for (int i = 0; IS_NAME(name) && i < COUNT(menus); i++)
        if (strcasecmp(menus[i].name, name) == 0)
            return &menus[i];
    return NULL;
}

const DLGTEMPLATE *FindDialogResource(LPCSTR name)
{
    for (int i = 0; IS_NAME(name) && i < COUNT(dialogs); i++)
        if (strcasecmp(dialogs[i].name, name) == 0)
            return &dialogs[i];
    return NULL;
}

const char *const *FindIconResource(LPCSTR name)
{
    if (IS_NAME(name) && strcasecmp(name, "Vantrel") == 0)
        return vantrel_icon_xpm;
    return NULL;
}
