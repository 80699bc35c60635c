// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The MIDI Configure dialog: choose the input and the output device.
#include "windows.h"
#include "mmsystem.h"
#include "vantrel.h"

// Lets the user pick the MIDI input and output from two lists whose row numbers are the device
// numbers kept in the settings file. Opening the dialog fills both lists and selects the stored
// choices. OK passes the selected rows to the routines that switch devices and store the choice,
// while Cancel changes nothing.
BOOL CALLBACK MidiCfgDialog(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        SetInputList(hDlg);
        SetFocus(GetDlgItem(hDlg, IDC_INPUTLIST));
        // FALSE keeps the focus set just above; TRUE would let the dialog manager choose the
        // control.
        return FALSE;

    case WM_COMMAND:
        switch (wParam) {
        case IDOK:
            ConfigMidi(hDlg);
            EndDialog(hDlg, 0);
            return TRUE;

        case IDCANCEL:
            EndDialog(hDlg, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void SetInputList(HWND hDlg)
{
    HWND hList;
    MIDIINCAPS inCaps;
    MIDIOUTCAPS outCaps;
    WORD iNumIn, iNumOut, inputDevice, outputDevice, i;

    hList = GetDlgItem(hDlg, IDC_INPUTLIST);
    SendMessage(hList, CB_RESETCONTENT, 0, 0);
    SendMessage(hList, CB_INSERTSTRING, (WPARAM)-1, (LPARAM) "<none>");
    iNumIn = midiInGetNumDevs();
    inputDevice = getAppInDevice();
    // Row 0 is the none entry and device i sits in row i + 1: with 2 inputs the last row is 2, so
    // a stored 3 shows as none.
    if (inputDevice > iNumIn)
        inputDevice = 0;
    for (i = 0; i < iNumIn; i++) {
        midiInGetDevCaps(i, &inCaps, sizeof(inCaps));
        SendMessage(hList, CB_INSERTSTRING, (WPARAM)-1, (LPARAM)inCaps.szPname);
    }
    SendMessage(hList, CB_SETCURSEL, inputDevice, 0);

    hList = GetDlgItem(hDlg, IDC_OUTPUTLIST);
    SendMessage(hList, CB_RESETCONTENT, 0, 0);
    SendMessage(hList, CB_INSERTSTRING, (WPARAM)-1, (LPARAM) "<none>");
    iNumOut = midiOutGetNumDevs();
    outputDevice = getAppOutDevice();
    // The mapper takes row 1, which moves device i to row i + 2: with 2 outputs the last row is 3.
    if (outputDevice > iNumOut + 1)
        outputDevice = 0;
    midiOutGetDevCaps(MIDI_MAPPER, &outCaps, sizeof(outCaps));
    SendMessage(hList, CB_INSERTSTRING, (WPARAM)-1, (LPARAM)outCaps.szPname);
    for (i = 0; i < iNumOut; i++) {
        midiOutGetDevCaps(i, &outCaps, sizeof(outCaps));
        SendMessage(hList, CB_INSERTSTRING, (WPARAM)-1, (LPARAM)outCaps.szPname);
    }
    SendMessage(hList, CB_SETCURSEL, outputDevice, 0);
}

void ConfigMidi(HWND hDlg)
{
    LRESULT iDev, oDev;

    iDev = SendDlgItemMessage(hDlg, IDC_INPUTLIST, CB_GETCURSEL, 0, 0);
    // With no row selected the choice counts as none.
    if (iDev == CB_ERR)
        iDev = 0;
    setAppInDevice((WORD)iDev);

    oDev = SendDlgItemMessage(hDlg, IDC_OUTPUTLIST, CB_GETCURSEL, 0, 0);
    if (oDev == CB_ERR)
        oDev = 0;
    setAppOutDevice((WORD)oDev);
}
