// VANTLIB, the filter library: the split map and the MIDI input callback.
// The exported routines carry the names of the library's export table.
#ifndef VANTLIB_H
#define VANTLIB_H

#include "windows.h"
#include "mmsystem.h"

typedef struct {
    BYTE patch_number;
    BYTE split_point;
    BYTE channel_below;
} _splitInfoStruct;

// The library is built with hidden symbols; only these are in its table.
#define VANTLIB_EXPORT __attribute__((visibility("default")))

extern "C" {
VANTLIB_EXPORT void FAR PASCAL WEP(WORD wParam) __asm__("WEP");
VANTLIB_EXPORT void FAR PASCAL midiInputHandler(HMIDIIN hMidiIn, WORD wMsg, DWORD dwInstance, DWORD dwParam1,
                                 DWORD dwParam2) __asm__("MIDIINPUTHANDLER");
VANTLIB_EXPORT void FAR PASCAL AddSplit(BYTE channel, BYTE point, BYTE below) __asm__("ADDSPLIT");
VANTLIB_EXPORT WORD FAR PASCAL GetSplitPoint(WORD channel) __asm__("GETSPLITPOINT");
VANTLIB_EXPORT WORD FAR PASCAL GetPatch(WORD channel) __asm__("GETPATCH");
VANTLIB_EXPORT WORD FAR PASCAL GetBelow(WORD channel) __asm__("GETBELOW");
VANTLIB_EXPORT void FAR PASCAL SetOutDev(HMIDIOUT outDev) __asm__("SETOUTDEV");
}

// Inside the library only: not exported.
int FAR PASCAL LibMain(HANDLE hInstance, WORD wDataSeg, WORD wHeapSize, LPSTR lpCmdLine);

#endif
