// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// VANTLIB: receives MIDI input from the MIDI service, moves note messages
// below a channel's split point to the channel below, and sends them on.
//
// Two contexts share this library's data without a lock: the application's
// thread installs split entries and output handles, and the MIDI service's
// callback reads them for every message. Each field is one byte (the handle
// one 16-bit word), always read and written whole.
#include "windows.h"
#include "mmsystem.h"
#include "vantlib.h"

static _splitInfoStruct splitTable[16];
static char debugString[256];
static HMIDIOUT hOutDev;

#define LOAD(field) __atomic_load_n(&(field), __ATOMIC_RELAXED)
#define STORE(field, value) __atomic_store_n(&(field), (value), __ATOMIC_RELAXED)

int FAR PASCAL LibMain(HANDLE hInstance, WORD wDataSeg, WORD wHeapSize, LPSTR lpCmdLine)
{
    (void)hInstance;
    (void)wDataSeg;
    (void)wHeapSize;
    (void)lpCmdLine;
    return 1;
}

void FAR PASCAL WEP(WORD wParam)
{
    (void)wParam;
}

void FAR PASCAL AddSplit(BYTE channel, BYTE point, BYTE below)
{
    wsprintf(debugString, "Add split on %d below %d to %d\n", channel, point, below);
    OutputDebugString(debugString);

    channel--;
    below--;
    if (channel >= 16 || below >= 16 || point >= 0x80)
        return;

    // The split point goes first: a message filtered between the two stores
    // sees the new point with the old channel below, which is still valid.
    STORE(splitTable[channel].split_point, point);
    STORE(splitTable[channel].channel_below, below);
}

WORD FAR PASCAL GetSplitPoint(WORD channel)
{
    if (channel >= 16)
        return 0;
    return LOAD(splitTable[channel].split_point);
}

WORD FAR PASCAL GetBelow(WORD channel)
{
    if (channel >= 16)
        return 0;
    return LOAD(splitTable[channel].channel_below) + 1;
}

WORD FAR PASCAL GetPatch(WORD channel)
{
    if (channel >= 16)
        return 0;
    return LOAD(splitTable[channel].patch_number);
}

void FAR PASCAL SetOutDev(HMIDIOUT outDev)
{
    __atomic_store_n(&hOutDev, outDev, __ATOMIC_RELEASE);
}

DWORD FAR PASCAL FilterMessage(DWORD msg)
{
    union {
        DWORD dwData;
        BYTE bData[4];
    } u;
    BYTE type, chan;

    u.dwData = msg;
    type = u.bData[0] & 0xF0;
    chan = u.bData[0] & 0x0F;
    // Note off, note on and polyphonic key pressure: 0x80, 0x90 and 0xA0.
    if ((BYTE)(type - 0x80) <= 0x20 && u.bData[1] < LOAD(splitTable[chan].split_point))
        u.bData[0] = type + (LOAD(splitTable[chan].channel_below) & 0x0F);
    return u.dwData;
}

// The filter is taken into the handler (flatten): one call fewer for every
// message on the real-time path.
__attribute__((flatten)) void FAR PASCAL midiInputHandler(HMIDIIN hMidiIn, WORD wMsg, DWORD dwInstance,
                                                          DWORD dwParam1, DWORD dwParam2)
{
    HMIDIOUT hOut;

    (void)hMidiIn;
    (void)dwInstance;
    (void)dwParam2;
    switch (wMsg) {
    case MIM_DATA:
    case MIM_ERROR:
        dwParam1 = FilterMessage(dwParam1);
        hOut = __atomic_load_n(&hOutDev, __ATOMIC_ACQUIRE);
        if (hOut)
            midiOutShortMsg(hOut, dwParam1);
        break;
    default:
        break;
    }
}
