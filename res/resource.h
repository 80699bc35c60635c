// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Command and control ids, shared by the resources and the program.
#ifndef VANTREL_RESOURCE_H
#define VANTREL_RESOURCE_H

// Commands of the menus.
#define IDM_CONFIGURE 112
#define IDM_EXIT 113
#define IDM_SPLITMAP 114
#define IDM_ABOUT 115

// MIDI Configure dialog.
#define IDC_INPUTLIST 109
#define IDC_OUTPUTLIST 105
#define IDC_OUTPUTLABEL 102

// Split Map dialog: the fields of channel c (1-16).
#define IDC_BELOW(c) (199 + (c))
#define IDC_SPLIT(c) (239 + (c))

// About box.
#define IDC_TITLE 101
#define IDC_NOTICE 103
#define IDC_CONTACT1 102
#define IDC_CONTACT2 104

#endif
