// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Texts of the service's result codes, in the project's own words. The text
// of an open's failure asked for on the thread that opened names the device
// and, where that is the cause, the table that could not be read: the box
// shown for it then says which device, and why.
#include <cstdio>
#include <cstring>
#include <string>

#include "error_text.h"
#include "mmsystem.h"

namespace {

const char *textOf(MMRESULT code) {
    switch (code) {
    case MMSYSERR_NOERROR: return "No error.";
    case MMSYSERR_ERROR: return "The MIDI device reported an unexpected error.";
    case MMSYSERR_BADDEVICEID: return "That MIDI device does not exist (it may have been unplugged or its program closed).";
    case MMSYSERR_NOTENABLED: return "The MIDI device is not ready.";
    case MMSYSERR_ALLOCATED: return "The MIDI device is already in use.";
    case MMSYSERR_INVALHANDLE: return "The MIDI device is no longer open.";
    case MMSYSERR_NODRIVER: return "No MIDI driver is available.";
    case MMSYSERR_NOMEM: return "Too many MIDI devices are open.";
    case MMSYSERR_INVALFLAG: return "The MIDI device was asked for something it does not support.";
    case MMSYSERR_INVALPARAM: return "The MIDI device was given an invalid value.";
    case MIDIERR_NOMAP: return "There is no MIDI mapper to send to.";
    case MIDIERR_NODEVICE: return "The MIDI port could not be connected.";
    case MIDIERR_BADMSG: return "That is not a MIDI message that can be sent.";
    case MIDIERR_NOSERVER: return "No JACK or PipeWire server is running, so there are no MIDI devices. Start one (jackd, or PipeWire) and choose the devices again.";
    case MIDIERR_SERVERGONE: return "The MIDI server (JACK or PipeWire) has stopped; the MIDI devices are gone until it runs again.";
    case MIDIERR_SERVERREFUSED: return "The MIDI server (JACK or PipeWire) refused Vantrel as a client.";
    case MIDIERR_SERVERVERSION: return "The JACK server runs another version of JACK than the one Vantrel was built with.";
    case MIDIERR_SERVERMEMORY: return "Vantrel cannot reach the JACK server's shared memory (is /dev/shm full, or closed to this user?).";
    case MIDIERR_NOPORTS: return "The JACK server has no room for Vantrel's ports: its port table is full. Close some of its clients, or start it with a larger port maximum.";
    case MIDIERR_NORESOURCES: return "Vantrel cannot have the memory or the threads a client of the server needs here (are ulimit -v or ulimit -u too low?).";
    case MIDIERR_NOTABLE: return "The table of device numbers (vantrel-devices.ini) cannot be read, so which device a number stands for is not known.";
    default: return nullptr;
    }
}

// Copies at most size - 1 bytes, never ending inside a UTF-8 sequence.
void copyBounded(const char *text, LPSTR out, UINT size) {
    size_t n = std::strlen(text);
    if (n > size_t(size) - 1) {
        n = size - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, text, n);
    out[n] = '\0';
}

thread_local midi::FailedOpen lastFailedOpen;

// The text of the last failed open on this thread, with its device, when
// `code` is its failure and one of a device's own.
std::string withItsDevice(MMRESULT code) {
    const midi::FailedOpen &failed = lastFailedOpen;
    if (code != failed.code || failed.code == MMSYSERR_NOERROR)
        return "";
    std::string device = std::string("The MIDI ") + (failed.input ? "input" : "output");
    device += failed.mapper ? " to the patchbay" : failed.port.empty() ? " chosen" : " " + failed.port;
    switch (code) {
    case MMSYSERR_BADDEVICEID:
        return device + " is not there (it may have been unplugged or its program closed).";
    case MIDIERR_NOTABLE:
        return device + " cannot be opened: the table of device numbers cannot be read, so which device a number "
                        "stands for is not known. " + failed.tableProblem + ".";
    case MMSYSERR_ALLOCATED: return device + " is already in use.";
    case MMSYSERR_NOTENABLED: return device + " is not ready.";
    case MIDIERR_NODEVICE: return device + " could not be connected.";
    default:
        return "";
    }
}

} // namespace

namespace midi {

void rememberFailedOpen(FailedOpen failed) { lastFailedOpen = std::move(failed); }

} // namespace midi

MMRESULT midiInGetErrorText(MMRESULT wError, LPSTR lpText, UINT wSize) {
    if (!lpText || wSize == 0)
        return MMSYSERR_INVALPARAM;
    std::string text = withItsDevice(wError);
    if (text.empty()) {
        const char *known = textOf(wError);
        char unknown[64];
        if (!known) {
            std::snprintf(unknown, sizeof unknown, "Unknown MIDI error (code %u).", unsigned(wError));
            known = unknown;
        }
        text = known;
    }
    copyBounded(text.c_str(), lpText, wSize);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutGetErrorText(MMRESULT wError, LPSTR lpText, UINT wSize) {
    return midiInGetErrorText(wError, lpText, wSize);
}
