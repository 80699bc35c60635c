// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Vantrel: a MIDI thru box that lives as an icon. This is the program's
// entry, its window procedure, the control of the MIDI devices and the
// access to the settings file.
#include "windows.h"
#include "mmsystem.h"
#include "vantlib.h"
#include "vantrel.h"

HINSTANCE hInst;
HWND hMainWnd;
HMIDIIN hInDev;
HMIDIOUT hOutDev;
WORD currentInputDev;
WORD currentOutputDev;
FARPROC lpCfgDlg;
char szAppName[] = "Vantrel";

int PASCAL WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpszCmdParam, int nCmdShow)
{
    HWND hwnd;
    MSG msg;
    WNDCLASS wndclass;
    HMENU hMenu, hSysMenu, hMidiMenu;

    (void)lpszCmdParam;
    (void)nCmdShow;
    if (hPrevInstance)
        return 0;

    hInst = hInstance;
    hMenu = LoadMenu(hInst, "MainMenu");

    wndclass.style = CS_HREDRAW | CS_VREDRAW;
    wndclass.lpfnWndProc = WndProc;
    wndclass.cbClsExtra = 0;
    wndclass.cbWndExtra = 0;
    wndclass.hInstance = hInstance;
    wndclass.hIcon = LoadIcon(hInstance, szAppName);
    wndclass.hCursor = LoadCursor(NULL, IDC_ARROW);
    wndclass.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_WINDOW + 1);
    wndclass.lpszMenuName = NULL;
    wndclass.lpszClassName = szAppName;
    RegisterClass(&wndclass);

    hwnd = CreateWindow(szAppName, "MIDI Vantrel", WS_OVERLAPPEDWINDOW | WS_MINIMIZE, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, NULL, hMenu, hInstance, NULL);
    if (!hwnd)
        return 1;

    hSysMenu = GetSystemMenu(hwnd, FALSE);
    hMidiMenu = LoadMenu(hInst, "MidiMenu");
    AppendMenu(hSysMenu, MF_SEPARATOR, 0, NULL);
    AppendMenu(hSysMenu, MF_STRING, IDM_ABOUT, "A&bout...");
    AppendMenu(hSysMenu, MF_POPUP, (uintptr_t)hMidiMenu, "M&IDI");

    ShowWindow(hwnd, SW_SHOWMINNOACTIVE);
    UpdateWindow(hwnd);

    while (GetMessage(&msg, NULL, 0, 0)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return msg.wParam;
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    WORD iNumIn, inputDevice;
    MMRESULT status;
    char szErrorText[255];

    switch (message) {
    case WM_CREATE:
        hMainWnd = hWnd;
        setAppOutDevice(getAppOutDevice());

        // The stored split map belongs to the stored input: it is loaded only
        // when that input exists, even if it then fails to open, so that a
        // keyboard that is not there leaves the map as the library began.
        // The output is open before input starts, and the map is in place
        // before the first message can arrive.
        iNumIn = midiInGetNumDevs();
        inputDevice = getAppInDevice();
        if (inputDevice >= 1 && inputDevice <= iNumIn) {
            status = midiInOpen(&hInDev, inputDevice - 1, midiInputHandler, 0, CALLBACK_FUNCTION);
            if (status) {
                midiInGetErrorText(status, szErrorText, 255);
                Error(szErrorText);
            } else {
                currentInputDev = inputDevice;
            }
            LoadSplitSetup();
            if (!status)
                midiInStart(hInDev);
        }
        break;

    case WM_DESTROY:
        if (hInDev)
            midiInStop(hInDev);
        if (hOutDev) {
            SetOutDev(NULL);
            midiOutClose(hOutDev);
            hOutDev = NULL;
        }
        if (hInDev) {
            midiInClose(hInDev);
            hInDev = NULL;
        }
        PostQuitMessage(0);
        break;

    case WM_QUERYOPEN:
        return 0;

    case WM_COMMAND:
    case WM_SYSCOMMAND:
        switch (wParam) {
        case IDM_CONFIGURE:
            lpCfgDlg = MakeProcInstance((FARPROC)MidiCfgDialog, hInst);
            DialogBox(hInst, "MidiConfig", hWnd, lpCfgDlg);
            FreeProcInstance(lpCfgDlg);
            break;

        case IDM_EXIT:
            DestroyWindow(hWnd);
            return 0;

        case IDM_SPLITMAP:
            lpCfgDlg = MakeProcInstance((FARPROC)SplitSetDialog, hInst);
            DialogBox(hInst, "SplitSet", hWnd, lpCfgDlg);
            FreeProcInstance(lpCfgDlg);
            break;

        case IDM_ABOUT:
            lpCfgDlg = MakeProcInstance((FARPROC)AboutDialog, hInst);
            DialogBox(hInst, "AboutBox", hWnd, lpCfgDlg);
            FreeProcInstance(lpCfgDlg);
            break;
        }
        break;
    }
    return DefWindowProc(hWnd, message, wParam, lParam);
}

WORD getAppInDevice(void)
{
    return GetPrivateProfileInt("MIDI Setup", "InputDevice", 0, INI_FILE);
}

WORD getAppOutDevice(void)
{
    return GetPrivateProfileInt("MIDI Setup", "OutputDevice", 0, INI_FILE);
}

void LoadSplitSetup(void)
{
    WORD channel, split, below;
    char szProfileString[255];

    for (channel = 0; channel < 16; channel++) {
        wsprintf(szProfileString, "SplitPoint%d", channel);
        split = GetPrivateProfileInt("Split Setup", szProfileString, 0, INI_FILE);
        wsprintf(szProfileString, "ChannelBelow%d", channel);
        below = GetPrivateProfileInt("Split Setup", szProfileString, 0, INI_FILE);
        AddSplit(channel + 1, split, below);
    }
}

void setAppInDevice(WORD inputDevice)
{
    MMRESULT status;
    char szProfileString[255];
    char szErrorText[255];

    if (inputDevice == currentInputDev)
        return;

    if (hInDev) {
        midiInReset(hInDev);
        midiInClose(hInDev);
        hInDev = NULL;
    }

    if (inputDevice == 0) {
        WritePrivateProfileString("MIDI Setup", "InputDevice", "0", INI_FILE);
        currentInputDev = 0;
        return;
    }

    status = midiInOpen(&hInDev, inputDevice - 1, midiInputHandler, 0, CALLBACK_FUNCTION);
    if (status) {
        // The old device is closed: nothing is in effect now, so choosing it
        // again opens it again.
        currentInputDev = 0;
        midiInGetErrorText(status, szErrorText, 255);
        Error(szErrorText);
        return;
    }

    wsprintf(szProfileString, "%d", inputDevice);
    WritePrivateProfileString("MIDI Setup", "InputDevice", szProfileString, INI_FILE);
    midiInStart(hInDev);
    currentInputDev = inputDevice;
}

void setAppOutDevice(WORD outputDevice)
{
    MMRESULT status;
    UINT id;
    char szProfileString[255];
    char szErrorText[255];

    if (outputDevice == currentOutputDev)
        return;

    if (hOutDev) {
        SetOutDev(NULL);
        midiOutClose(hOutDev);
        hOutDev = NULL;
    }

    if (outputDevice == 0) {
        WritePrivateProfileString("MIDI Setup", "OutputDevice", "0", INI_FILE);
        currentOutputDev = 0;
        return;
    }

    id = outputDevice == 1 ? MIDI_MAPPER : outputDevice - 2;
    status = midiOutOpen(&hOutDev, id, 0, 0, 0);
    if (status) {
        currentOutputDev = 0;
        // Input and output errors share one set of codes and texts, so the
        // input's text call serves the output's failure as well.
        midiInGetErrorText(status, szErrorText, 255);
        Error(szErrorText);
        return;
    }

    wsprintf(szProfileString, "%d", outputDevice);
    WritePrivateProfileString("MIDI Setup", "OutputDevice", szProfileString, INI_FILE);
    currentOutputDev = outputDevice;
    SetOutDev(hOutDev);
}

int Error(LPCSTR szMsg)
{
    MessageBeep(0);
    return MessageBox(hMainWnd, szMsg, szAppName, MB_OK);
}
