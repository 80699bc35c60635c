// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The real-time delivery both servers share, on the server's real-time
// thread: a cycle's input events, each read as a MIDI receiver reads bytes on
// a wire, are delivered to the started inputs' callbacks; what a callback
// sends is written into the same cycle's output at the frame its event came
// in at, as short as it came; a send from any other thread waits in a queue
// for the next cycle. What leaves is in order and inside the cycle, whatever
// frames came in. A server gives only its output buffer (Output: put() a
// message of a size at a frame, inlined, so that a constant size costs no
// test; writable() when there is a buffer) and reads its own input.
//
// No allocation, no lock, no system call, no wait.
#pragma once

#include <endian.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "server/send_queue.h"
#include "server/server.h"
#include "server/short_message.h"
#include "service/input_slots.h"

namespace midi {

// The cycle a server's real-time thread is delivering, while it does: a send
// made then to that cycle's server joins it (and one to another server, as
// the box moves between servers, waits for that one's next). (__thread and
// initial-exec: one load from the thread's block, with no wrapper call.)
extern __thread void *deliveringCycle __attribute__((tls_model("initial-exec")));

template <class Output> class Cycle {
public:
    // `listener` says whether a server is joined, whose cycles will take
    // what waits for them.
    Cycle(const ServerListener &listener, Dropped &dropped, Dropped &trimmed)
        : listener_(listener), dropped_(dropped), trimmed_(trimmed) {
        to_.inputs = started_.to;
    }
    Cycle(const Cycle &) = delete; // `to_` points into it
    Cycle &operator=(const Cycle &) = delete;

    // The server's send, from any thread: in the cycle, at the frame of the
    // event being delivered; from elsewhere, queued for the next cycle.
    MMRESULT send(DWORD message) {
        if (deliveringCycle != this)
            return sendNextCycle(message);
        // Most are three-byte messages that came in as three bytes. (Nothing
        // of the cycle is kept across the write: the rare refusal finds the
        // cycle again.)
        uint8_t kind = kMessageKind[message & 0xFF];
        if (event_.size == 3 && threeBytesLong(kind) && out.put(event_.frame, message, 3)) {
            noteMarks_.out |= kind;
            return MMSYSERR_NOERROR;
        }
        return sendInThisCycle(message);
    }

    // This cycle's output: the server sets it up before begin(), and hands
    // it over after end().
    Output out;

    // Every cycle, its output set up: the sends queued since the last are
    // written at its first frame (one look at the queue when none waits).
    void writeQueued() {
        for (uint32_t queued; queue_.pop(queued);) {
            uint8_t kind = kMessageKind[queued & 0xFF];
            uint32_t size = lengthOfKind(kind);
            if (size && out.put(0, queued, size))
                noteMarks_.out |= kind;
            else if (size && out.writable())
                dropped_.count(queued);
        }
    }

    // A cycle of `frames` (at least 1) with input begins: the inputs started
    // now are taken (0: none; end() follows in any case).
    unsigned begin(uint32_t frames) {
        last_ = 0;
        end_ = frames - 1;
        unsigned n = inputChannel.begin(started_);
        to_.n = n;
        deliveringCycle = this;
        return n;
    }

    // Where an event at `frame` leaves: at the last event's frame when it
    // came before that or past the cycle's end.
    uint32_t inOrder(uint32_t frame) {
        if (frame < last_ || frame > end_)
            frame = last_;
        return last_ = frame;
    }

    // To whom this cycle's events go. One input started before the cycle
    // began (as in the program) has its time stamps' base taken once for
    // the cycle; otherwise each started input's stamp is its own.
    struct To {
        const Delivery *inputs;
        unsigned n;
        uint32_t base; // a stamp's base: milliseconds since the one input's start, or the cycle's start
        bool one;
    };
    const To &to(uint32_t cycleMillis) {
        to_.one = to_.n == 1 && cycleMillis >= started_.to[0].startMillis;
        to_.base = to_.one ? cycleMillis - started_.to[0].startMillis : cycleMillis;
        return to_;
    }

    // One event's bytes, at `frame` (in order: inOrder()) and `offsetMillis`
    // into the cycle, to every started input (`One`: to.one, the same for
    // every event of the cycle).
    template <bool One = false>
    void deliver(const To &to, const uint8_t *bytes, uint32_t size, uint32_t frame, uint32_t offsetMillis) {
        event_ = {frame, size};
        // Most events are three-byte channel messages: those first, their
        // two data bytes taken at once.
        uint8_t kind = kMessageKind[bytes[0]];
        if (size == 3 && threeBytesLong(kind)) {
            uint16_t dataBytes;
            std::memcpy(&dataBytes, bytes + 1, 2);
            if (!(dataBytes & 0x8080)) {
                uint32_t packed = uint32_t(bytes[0]) | uint32_t(le16toh(dataBytes)) << 8;
                noteMarks_.in |= kind;
                if (One || to.one)
                    to.inputs->callback(to.inputs->handle, WORD(MIM_DATA), to.inputs->instance, packed, to.base + offsetMillis);
                else
                    deliverInCycle(to.inputs, to.n, WORD(MIM_DATA), packed, to.base + offsetMillis);
                return;
            }
        }
        deliverOther(to, bytes, size, offsetMillis);
    }

    // Off the common path: an event of MIDI 1.0 messages as PipeWire 1.x
    // carries them (pipewire/ump.h), each a message of its own.
    template <class ReadMessages>
    [[gnu::noinline]] void deliverEach(const To &to, ReadMessages &&read, uint32_t frame, uint32_t offsetMillis) {
        read([&](uint32_t packed, uint32_t size) {
            event_ = {frame, size};
            deliverTo(to, WORD(MIM_DATA), packed, offsetMillis);
        });
    }

    // The cycle ends: what it adds to the server's count of cycles, as notes
    // came in and left (kCycleWithNotesIn, kCycleWithNotesOut).
    uint64_t end() {
        deliveringCycle = nullptr;
        inputChannel.end();
        uint32_t marks;
        std::memcpy(&marks, &noteMarks_, sizeof marks);
        noteMarks_ = {};
        return uint64_t(le32toh(marks) & kNoteMarksRead) << kNoteMarksShift;
    }

    // The server went: what waits is not played later to another.
    void forgetQueued() { queue_.drain(); }

private:
    // Kept out of the way of the real-time path's own: the program sends
    // only from its input callback, but the service's midiOutShortMsg may be
    // called from any thread all the same.
    [[gnu::noinline]] MMRESULT sendNextCycle(DWORD message) { return queue_.sendNextCycle(listener_.joined(), message); }

    [[gnu::noinline]] static MMRESULT sendInThisCycle(DWORD message) {
        return static_cast<Cycle *>(deliveringCycle)->sendInCycle(message);
    }
    MMRESULT sendInCycle(DWORD message) {
        // A malformed event that came in short leaves as short as it came,
        // rather than with data bytes made up for it.
        uint8_t kind = kMessageKind[message & 0xFF];
        uint32_t size = std::min<uint32_t>(lengthOfKind(kind), event_.size);
        if (size == 0)
            return MIDIERR_BADMSG;
        if (out.put(event_.frame, message, size)) {
            noteMarks_.out |= kind;
            return MMSYSERR_NOERROR;
        }
        // A full buffer drops what does not fit; an output linked to nothing
        // has no buffer, and nothing to lose.
        return out.writable() ? dropped_.count(message) : MIDIERR_NODEVICE;
    }

    void deliverTo(const To &to, WORD wMsg, uint32_t packed, uint32_t offsetMillis) {
        if (wMsg == MIM_DATA)
            noteMarks_.in |= kMessageKind[packed & 0xFF];
        if (to.one)
            to.inputs->callback(to.inputs->handle, wMsg, to.inputs->instance, packed, to.base + offsetMillis);
        else
            deliverInCycle(to.inputs, to.n, wMsg, packed, to.base + offsetMillis);
    }

    // Off the common path: any other event. One that is not one message is
    // read part by part, each sent at the event's frame with its own size.
    [[gnu::noinline]] void deliverOther(const To &to, const uint8_t *bytes, uint32_t size, uint32_t offsetMillis) {
        DecodedEvent decoded = decodeEvent(bytes, size);
        if (decoded.kind == EventKind::Short) {
            deliverTo(to, WORD(MIM_DATA), decoded.packed, offsetMillis);
            return;
        }
        if (decoded.kind != EventKind::Parts)
            return;
        size_t dropped = readEventParts(bytes, size, [&](WORD wMsg, uint32_t packed, uint32_t partSize) {
            event_.size = partSize;
            deliverTo(to, wMsg, packed, offsetMillis);
        });
        if (dropped)
            trimmed_.count();
    }

    // The event being delivered, as a send from its callback needs it.
    struct Event {
        uint32_t frame = 0, size = 0;
    };
    Event event_;
    StartedInputs started_;
    To to_{};
    uint32_t last_ = 0, end_ = 0;
    // This cycle's note marks: kNoteMark in `in` when a note came in, in
    // `out` when one left (the kinds of what came and left, or-ed). Read as
    // one little-endian word, both move to the cycle count's fields at once.
    struct NoteMarks {
        uint8_t in = 0, unused1 = 0, out = 0, unused2 = 0;
    };
    NoteMarks noteMarks_;
    static constexpr uint32_t kNoteMarksRead = uint32_t(kNoteMark) | uint32_t(kNoteMark) << 16;
    static constexpr unsigned kNoteMarksShift = 25;
    static_assert(uint64_t(kNoteMark) << kNoteMarksShift == kCycleWithNotesIn &&
                  uint64_t(kNoteMark) << (16 + kNoteMarksShift) == kCycleWithNotesOut);
    static_assert(sizeof(NoteMarks) == sizeof(uint32_t));
    SendQueue<4096> queue_;
    const ServerListener &listener_;
    Dropped &dropped_, &trimmed_;
};

} // namespace midi
