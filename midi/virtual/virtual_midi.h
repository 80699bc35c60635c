// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The virtual MIDI driver: devices that a test makes, feeds and reads, in
// the same process. Installing it replaces the service's driver.
#ifndef VANTREL_VIRTUAL_MIDI_H
#define VANTREL_VIRTUAL_MIDI_H

#include "mmsystem.h"

#define VIRTUAL_MAPPER (-1)

// Replaces the service's driver with a new virtual one with no devices and a
// mapper. Call while nothing is open.
void VirtualMidiInstall(void);
// Takes the virtual driver away again: the service looks for a server.
void VirtualMidiRemove(void);
int VirtualMidiAddInput(const char *name);
int VirtualMidiAddOutput(const char *name);
void VirtualMidiSetMapper(BOOL present);
// A device that cannot describe itself (its capability call fails).
void VirtualMidiSetDescribable(BOOL input, int id, BOOL describable);
// Every open of the device fails with `code` (0 to open normally again).
void VirtualMidiFailOpen(BOOL input, int id, MMRESULT code);
BOOL VirtualMidiIsOpen(BOOL input, int id);

// Delivers a message from input `id` to its started handles, on the calling thread.
void VirtualMidiFeed(int id, DWORD message);
// Delivers raw bytes as a driver receives them: MIM_DATA, MIM_ERROR or nothing.
void VirtualMidiFeedBytes(int id, const BYTE *bytes, size_t count);
// Delivers the messages from a thread of the driver's own, which pre-empts
// the caller as a real driver's does. VirtualMidiJoinFeeds waits for them.
void VirtualMidiFeedOnThread(int id, const DWORD *messages, size_t count);
void VirtualMidiJoinFeeds(void);

// Messages sent to output `id` (VIRTUAL_MAPPER for the mapper): copies up to
// `max` of the most recent into `out` and returns how many were sent in all.
size_t VirtualMidiSent(int id, DWORD *out, size_t max);
void VirtualMidiClearSent(void);

// The service operations in order, one per line ("in.open 0", "out.close mapper").
const char *VirtualMidiLog(void);
void VirtualMidiClearLog(void);

#endif
