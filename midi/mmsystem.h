// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The MIDI service as the system's own code sees it.
// Written for this project from what the system relies on.
#ifndef VANTREL_MMSYSTEM_H
#define VANTREL_MMSYSTEM_H

#include "windows.h"

typedef UINT MMRESULT;

// Opaque 16-bit handles: a slot and a generation, so a stale or forged handle
// is recognised and refused. Null means no device.
typedef WORD HMIDIIN;
typedef WORD HMIDIOUT;

typedef void(CALLBACK *MIDIINPROC)(HMIDIIN hMidiIn, WORD wMsg, DWORD dwInstance, DWORD dwParam1,
                                   DWORD dwParam2);

#define MIDI_MAPPER ((UINT)-1)
#define CALLBACK_NULL 0x00000000L
#define CALLBACK_FUNCTION 0x00030000L

// Input callback messages.
#define MIM_OPEN 0x3C1
#define MIM_CLOSE 0x3C2
#define MIM_DATA 0x3C3
#define MIM_LONGDATA 0x3C4
#define MIM_ERROR 0x3C5
#define MIM_LONGERROR 0x3C6

// Result codes; 0 is success. Every code has a text (midiInGetErrorText).
#define MMSYSERR_NOERROR 0
#define MMSYSERR_ERROR 1
#define MMSYSERR_BADDEVICEID 2
#define MMSYSERR_NOTENABLED 3
#define MMSYSERR_ALLOCATED 4
#define MMSYSERR_INVALHANDLE 5
#define MMSYSERR_NODRIVER 6
#define MMSYSERR_NOMEM 7
#define MMSYSERR_INVALFLAG 10
#define MMSYSERR_INVALPARAM 11
#define MIDIERR_NOMAP 66
#define MIDIERR_NODEVICE 68
#define MIDIERR_BADMSG 70
#define MIDIERR_NOSERVER 71
#define MIDIERR_SERVERGONE 72
#define MIDIERR_SERVERREFUSED 73
#define MIDIERR_SERVERVERSION 74
#define MIDIERR_SERVERMEMORY 75
#define MIDIERR_NOPORTS 76
#define MIDIERR_NORESOURCES 77
#define MIDIERR_NOTABLE 78

#define MAXPNAMELEN 32
#define MAXERRORLENGTH 255

#pragma pack(push, 1)
typedef struct tagMIDIINCAPS {
    WORD wMid;
    WORD wPid;
    WORD vDriverVersion;
    char szPname[MAXPNAMELEN];
} MIDIINCAPS;

typedef struct tagMIDIOUTCAPS {
    WORD wMid;
    WORD wPid;
    WORD vDriverVersion;
    char szPname[MAXPNAMELEN];
    WORD wTechnology;
    WORD wVoices;
    WORD wNotes;
    WORD wChannelMask;
    DWORD dwSupport;
} MIDIOUTCAPS;
#pragma pack(pop)

typedef MIDIINCAPS *LPMIDIINCAPS;
typedef MIDIOUTCAPS *LPMIDIOUTCAPS;

#define MOD_MIDIPORT 1
#define MOD_MAPPER 5

UINT midiInGetNumDevs(void);
UINT midiOutGetNumDevs(void);
MMRESULT midiInGetDevCaps(UINT uDeviceID, LPMIDIINCAPS lpCaps, UINT uSize);
MMRESULT midiOutGetDevCaps(UINT uDeviceID, LPMIDIOUTCAPS lpCaps, UINT uSize);
MMRESULT midiInOpen(HMIDIIN *lphMidiIn, UINT uDeviceID, MIDIINPROC dwCallback, DWORD dwInstance,
                    DWORD dwFlags);
MMRESULT midiInStart(HMIDIIN hMidiIn);
MMRESULT midiInStop(HMIDIIN hMidiIn);
MMRESULT midiInReset(HMIDIIN hMidiIn);
MMRESULT midiInClose(HMIDIIN hMidiIn);
MMRESULT midiOutOpen(HMIDIOUT *lphMidiOut, UINT uDeviceID, DWORD dwCallback, DWORD dwInstance,
                     DWORD dwFlags);
MMRESULT midiOutClose(HMIDIOUT hMidiOut);
MMRESULT midiOutShortMsg(HMIDIOUT hMidiOut, DWORD dwMsg);
MMRESULT midiInGetErrorText(MMRESULT wError, LPSTR lpText, UINT wSize);
MMRESULT midiOutGetErrorText(MMRESULT wError, LPSTR lpText, UINT wSize);

#endif
