// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Vantrel: the application's globals and routines, shared with the dialogs.
#ifndef VANTREL_H
#define VANTREL_H

#include "windows.h"
#include "mmsystem.h"
#include "vantlib.h"
#include "resource.h"

// Ties the dialogs to the main window's code: they read and change the device choice through the
// get and set routines here, which keep the open handles, the current numbers and this settings
// file in step.
#define INI_FILE "vantrel.ini"

extern HINSTANCE hInst;
extern HWND hMainWnd;
extern HMIDIIN hInDev;
extern HMIDIOUT hOutDev;
extern WORD currentInputDev;
// 0 is no output, 1 the MIDI mapper, and from 2 up device n - 2, so 3 is device 1.
extern WORD currentOutputDev;
extern FARPROC lpCfgDlg;
extern char szAppName[];

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

WORD getAppInDevice(void);
WORD getAppOutDevice(void);
void LoadSplitSetup(void);
// Does nothing if the number is already current.
void setAppInDevice(WORD inputDevice);
void setAppOutDevice(WORD outputDevice);
int Error(LPCSTR szMsg);

BOOL CALLBACK MidiCfgDialog(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
void SetInputList(HWND hDlg);
void ConfigMidi(HWND hDlg);

BOOL CALLBACK SplitSetDialog(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);
void SetSplits(HWND hDlg);
void InstallSplits(HWND hDlg);
WORD myatoi(LPCSTR s);

BOOL CALLBACK AboutDialog(HWND hDlg, UINT message, WPARAM wParam, LPARAM lParam);

#endif
