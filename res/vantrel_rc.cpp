// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Vantrel's resources: the menus, the three dialogs and the icon.
#include "windows.h"
#include "resource.h"
#include "vantrel_icon.xpm"

// Holds the menus, dialogs and icon as constant tables that are looked up by name. Each array of
// items is tied to its name and its length in the tables near the end, and programResources
// gathers those tables into the one object that is not static. An item's place in its array
// matters: in the main menu, About and Exit are at level 1 and so belong to the File popup before
// them.
static const MENUITEMTEMPLATE mainMenu[] = {
    {0, MF_POPUP, 0, "&File"},
    {1, MF_STRING, IDM_ABOUT, "&About..."},
    {1, MF_STRING, IDM_EXIT, "E&xit"},
    {0, MF_POPUP, 0, "&Midi"},
    {1, MF_STRING, IDM_CONFIGURE, "&Configure..."},
    {1, MF_STRING, IDM_SPLITMAP, "&Split Map..."},
};

// The two commands of the main menu's Midi popup, here at level 0 with no popup around them. They
// carry the same ids, so a choice means the same command from either menu.
static const MENUITEMTEMPLATE midiMenu[] = {
    {0, MF_STRING, IDM_CONFIGURE, "&Configure..."},
    {0, MF_STRING, IDM_SPLITMAP, "&Split Map..."},
};

// What every control needs: WS_CHILD puts it inside its dialog, and without WS_VISIBLE it would
// stay hidden when the dialog is shown.
#define CHILD (WS_CHILD | WS_VISIBLE)
#define DIALOG_STYLE (DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU)

// Each row gives class, text, id, then x, y, width and height. By the Win32 rule the order of the
// rows is the Tab order: input list, output list, Ok, Cancel. The input label is never addressed
// and has the id -1, while the output label has an id of its own by which it can be found.
static const DLGITEMTEMPLATE midiConfig[] = {
    {DLGC_COMBOBOX, "", IDC_INPUTLIST, 29, 27, 132, 36, CHILD | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP | WS_GROUP},
    {DLGC_COMBOBOX, "", IDC_OUTPUTLIST, 29, 63, 132, 36, CHILD | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP},
    {DLGC_BUTTON, "&Ok", IDOK, 51, 99, 40, 14, CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {DLGC_BUTTON, "C&ancel", IDCANCEL, 107, 99, 40, 14, CHILD | BS_PUSHBUTTON | WS_TABSTOP},
    {DLGC_STATIC, "Input Device:", -1, 29, 11, 46, 8, CHILD | SS_LEFT},
    {DLGC_STATIC, "Output Device:", IDC_OUTPUTLABEL, 29, 51, 51, 8, CHILD | SS_LEFT},
};

// ES_AUTOHSCROLL lets a field take more text than its 32 units show. There is no ES_NUMBER, so the
// style does not keep letters out.
#define EDIT_STYLE (CHILD | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL)

// Channels 1 to 8 stand left of the black bar and 9 to 16 right of it, 12 units a row: channel 3's
// fields are at 43 + 2 * 12 = 67, channel 16's at 44 + 7 * 12 = 128. The fields' ids are computed
// from the channel, 240 to 255 for the split points and 200 to 215 for the channels below, so the
// labels' ids must keep out of both ranges; they run from 101 to 158. Tab goes from a channel's
// split point to its channel below, then to the next channel.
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
    {DLGC_EDIT, "", IDC_SPLIT(1), 52, 43, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(1), 90, 43, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(2), 52, 55, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(2), 90, 55, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(3), 52, 67, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(3), 90, 67, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(4), 52, 79, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(4), 90, 79, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(5), 52, 91, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(5), 90, 91, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(6), 52, 103, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(6), 90, 103, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(7), 52, 115, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(7), 90, 115, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(8), 52, 127, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(8), 90, 127, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(9), 209, 44, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(9), 247, 44, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(10), 209, 56, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(10), 247, 56, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(11), 209, 68, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(11), 247, 68, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(12), 209, 80, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(12), 247, 80, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(13), 209, 92, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(13), 247, 92, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(14), 209, 104, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(14), 247, 104, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(15), 209, 116, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(15), 247, 116, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_SPLIT(16), 209, 128, 32, 12, EDIT_STYLE},
    {DLGC_EDIT, "", IDC_BELOW(16), 247, 128, 32, 12, EDIT_STYLE},
    {DLGC_BUTTON, "&Ok", IDOK, 106, 174, 40, 14, CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP},
    {DLGC_BUTTON, "C&ancel", IDCANCEL, 162, 174, 40, 14, CHILD | BS_PUSHBUTTON | WS_TABSTOP},
};

// In the SS_ICON row the text is not shown: it names an entry of the icons table, and the two must
// be renamed together. Some ids here also occur in the other dialogs, which does no harm, as an id
// need only be unique within its own dialog.
static const DLGITEMTEMPLATE aboutBox[] = {
    // (The program's own title, as it has always read; the package's version
    // is the project's, in --version.)
    {DLGC_STATIC, "MIDI Vantrel Version 0.1 Beta", IDC_TITLE, 41, 16, 102, 8, CHILD | SS_CENTER},
    {DLGC_BUTTON, "&OK", IDOK, 72, 82, 40, 14, CHILD | BS_PUSHBUTTON | WS_TABSTOP},
    {DLGC_STATIC, "(c) 2026 The Vantrel authors", IDC_NOTICE, 41, 27, 109, 8, CHILD | SS_CENTER},
    {DLGC_STATIC, "Vantrel", -1, 8, 16, 18, 20, CHILD | SS_ICON},
    {DLGC_STATIC, "A MIDI thru box for Linux", IDC_CONTACT1, 41, 42, 103, 8, CHILD | SS_LEFT},
    {DLGC_STATIC, "Help: see its README", IDC_CONTACT2, 41, 50, 84, 8, CHILD | SS_LEFT},
};

// Takes the length from the array itself, so a row added above is counted without further change
// (mainMenu gives 6). It needs a real array: for a pointer it would divide the pointer's size
// instead.
#define COUNT(a) (int)(sizeof(a) / sizeof((a)[0]))

static const MENUTEMPLATE menus[] = {
    {"MainMenu", mainMenu, COUNT(mainMenu)},
    {"MidiMenu", midiMenu, COUNT(midiMenu)},
};

// Positions and sizes are in dialog units, which on Win32 follow the font, so another face or
// point size rescales the whole dialog. The items must fit the size given here: in SplitSet the
// rightmost fields end at 247 + 32 = 279 of 309, and the buttons at 174 + 14 = 188 of 194.
static const DLGTEMPLATE dialogs[] = {
    {"MidiConfig", "Vantrel MIDI Configure", 6, 18, 199, 119, "MS Sans Serif", 8, DIALOG_STYLE, midiConfig,
     COUNT(midiConfig)},
    {"SplitSet", "Channel Split Setup", 52, 18, 309, 194, "MS Sans Serif", 8, DIALOG_STYLE, splitSet,
     COUNT(splitSet)},
    {"AboutBox", "About Vantrel", 6, 17, 184, 102, "MS Sans Serif", 8, DIALOG_STYLE, aboutBox, COUNT(aboutBox)},
};

static const ICONTEMPLATE icons[] = {
    {"Vantrel", vantrel_icon_xpm},
};

// Pairs of table and row count, matched to the structure's members by position alone. The tables
// are static, so the pointers hold for the whole run.
const RESOURCETABLE programResources = {
    menus, COUNT(menus), dialogs, COUNT(dialogs), icons, COUNT(icons),
};
