// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// VANTLIB, the filter library: the split map and the MIDI input callback.
// The exported routines carry the names of the library's export table.
//
// Channels count from 1 where a person sees them and from 0 where they index
// the map:
//   AddSplit(channel, point, below)   channel 1-16, below 1-16 (one-based);
//                                     the map keeps below zero-based.
//   GetSplitPoint(i), GetBelow(i),    i 0-15 (zero-based, the low four bits
//   GetPatch(i)                       of a status byte); 0 for i >= 16.
//   GetBelow(i)                       gives the channel below one-based
//                                     (1-16), as AddSplit takes it.
//   GetPatch(i)                       always 0: nothing writes patch_number.
// The settings keys SplitPoint0-15 and ChannelBelow0-15 use the zero-based
// index; the value of ChannelBelow is one-based.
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
VANTLIB_EXPORT void FAR PASCAL WEP(WORD wParam);
VANTLIB_EXPORT void FAR PASCAL midiInputHandler(HMIDIIN hMidiIn, WORD wMsg, DWORD dwInstance, DWORD dwParam1,
                                 DWORD dwParam2) __asm__("MIDIINPUTHANDLER");
VANTLIB_EXPORT void FAR PASCAL AddSplit(BYTE channel, BYTE point, BYTE below) __asm__("ADDSPLIT");
VANTLIB_EXPORT WORD FAR PASCAL GetSplitPoint(WORD channel) __asm__("GETSPLITPOINT");
VANTLIB_EXPORT WORD FAR PASCAL GetPatch(WORD channel) __asm__("GETPATCH");
VANTLIB_EXPORT WORD FAR PASCAL GetBelow(WORD channel) __asm__("GETBELOW");
VANTLIB_EXPORT void FAR PASCAL SetOutDev(HMIDIOUT outDev) __asm__("SETOUTDEV");
}

// Inside the library only: not exported.
DWORD FAR PASCAL FilterMessage(DWORD msg);

#endif
