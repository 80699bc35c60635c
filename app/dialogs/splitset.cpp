// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The Split Map dialog: the split point and channel below of all 16 channels.
#include "windows.h"
#include "vantrel.h"

// Shows the split point and the channel below of 16 channels as decimal text and takes the edited
// values back. OK reads each pair of fields, hands it to AddSplit and writes it to the settings
// file, from which LoadSplitSetup restores it. Both directions share this one buffer, so each text
// must be used before the next overwrites it.
static char editString[1024];

BOOL CALLBACK SplitSetDialog(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND hField;

    (void)lParam;
    switch (message) {
    case WM_INITDIALOG:
        SetSplits(hDlg);
        hField = GetDlgItem(hDlg, IDC_SPLIT(1));
        SetFocus(hField);
        SendMessage(hField, EM_SETSEL, 0, MAKELONG(0, 0));
        return FALSE;

    case WM_COMMAND:
        switch (wParam) {
        case IDOK:
            InstallSplits(hDlg);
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

void SetSplits(HWND hDlg)
{
    WORD i, below, split;

    for (i = 0; i < 16; i++) {
        below = GetBelow(i);
        split = GetSplitPoint(i);
        wsprintf(editString, "%d", below);
        SendDlgItemMessage(hDlg, IDC_BELOW(i + 1), WM_SETTEXT, 0, (LPARAM)editString);
        wsprintf(editString, "%d", split);
        SendDlgItemMessage(hDlg, IDC_SPLIT(i + 1), WM_SETTEXT, 0, (LPARAM)editString);
    }
}

void InstallSplits(HWND hDlg)
{
    WORD i, below, split;
    char szProfileString[255];
    char szProfileValue[255];

    for (i = 0; i < 16; i++) {
        SendDlgItemMessage(hDlg, IDC_BELOW(i + 1), WM_GETTEXT, sizeof(editString), (LPARAM)editString);
        below = myatoi(editString);
        SendDlgItemMessage(hDlg, IDC_SPLIT(i + 1), WM_GETTEXT, sizeof(editString), (LPARAM)editString);
        split = myatoi(editString);

        // AddSplit counts channels from 1, the keys below from 0: channel 1 is stored as
        // SplitPoint0 and ChannelBelow0, the names LoadSplitSetup reads.
        AddSplit(i + 1, LOBYTE(split), LOBYTE(below));

        wsprintf(szProfileString, "SplitPoint%d", i);
        wsprintf(szProfileValue, "%d", split);
        WritePrivateProfileString("Split Setup", szProfileString, szProfileValue, INI_FILE);
        wsprintf(szProfileString, "ChannelBelow%d", i);
        wsprintf(szProfileValue, "%d", below);
        WritePrivateProfileString("Split Setup", szProfileString, szProfileValue, INI_FILE);
    }
}

// Reads leading digits only: "60x" gives 60, while empty text or a leading space or minus sign
// gives 0. The result wraps at 65536, so "65537" gives 1.
WORD myatoi(LPCSTR s)
{
    WORD n = 0;

    while (*s >= '0' && *s <= '9') {
        n = (WORD)(n * 10 + (*s - '0'));
        s++;
    }
    return n;
}
