// Vantrel: the application's globals and routines, shared with the dialogs.
#ifndef VANTREL_H
#define VANTREL_H

#include "windows.h"
#include "mmsystem.h"
#include "vantlib.h"

#define INI_FILE "vantrel.ini"

// Commands of the menus.
#define IDM_CONFIGURE 112
#define IDM_EXIT 113
#define IDM_SPLITMAP 114
#define IDM_ABOUT 115

// MIDI Configure dialog.
#define IDC_INPUTLIST 109
#define IDC_OUTPUTLIST 105

// Split Map dialog: the fields of channel c (1-16).
#define IDC_BELOW(c) (199 + (c))
#define IDC_SPLIT(c) (239 + (c))

extern HINSTANCE hInst;
extern HWND hMainWnd;
extern HMIDIIN hInDev;
extern HMIDIOUT hOutDev;
extern WORD currentInputDev;
extern WORD currentOutputDev;
extern FARPROC lpCfgDlg;
extern char szAppName[];

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

WORD getAppInDevice(void);
WORD getAppOutDevice(void);
void LoadSplitSetup(void);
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
