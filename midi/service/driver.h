// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The seam between the MIDI service and its drivers: what the service asks
// of a driver, and what a driver may call back.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mmsystem.h"
#include "vantmidi.h"

namespace midi {

// Output id the service gives a driver for the MIDI mapper.
constexpr unsigned kMapperId = 0xFFFF;

// What a message sent on an output goes to.
class MessageSink {
public:
    // Any thread, the real-time one included: must not allocate, lock or wait.
    virtual MMRESULT send(unsigned id, DWORD message) = 0;

protected:
    ~MessageSink() = default;
};

class Driver : public MessageSink {
public:
    virtual ~Driver() = default;

    // False while the driver cannot reach its devices (no server joined).
    virtual bool alive() const = 0;

    virtual unsigned inputCount() = 0;
    virtual unsigned outputCount() = 0;
    // False when the device cannot describe itself.
    virtual bool inputName(unsigned id, std::string &name) = 0;
    virtual bool outputName(unsigned id, std::string &name) = 0;
    // Why no device can be opened by its number, where that is so: the
    // table of the numbers cannot be read ("" otherwise).
    virtual std::string tableProblem() { return ""; }

    virtual MMRESULT openInput(unsigned id) = 0;
    virtual void closeInput(unsigned id) = 0;
    virtual MMRESULT openOutput(unsigned id) = 0;
    virtual void closeOutput(unsigned id) = 0;

    // Where the service sends: the driver itself (its send), or the part of
    // it that writes the output now, reached without a call through the
    // driver.
    MessageSink *sink() const { return sink_.load(std::memory_order_acquire); }

    // Microseconds on the clock the driver stamps its input with.
    virtual uint64_t nowMicros() = 0;

    // Lets go of the server and every device; afterwards the driver only
    // refuses. The service calls it before it replaces the driver, and when
    // the program ends. False when the driver could not let go in time (a
    // server's call that does not return): it must then be left as it is.
    virtual bool stop() { return true; }

    // A record of each service operation, for drivers that keep one.
    virtual void record(const char *, unsigned) {}

    // What it does now (see ServiceState).
    virtual ServiceState state() { return {}; }

protected:
    void sendTo(MessageSink *sink) { sink_.store(sink, std::memory_order_release); }

private:
    std::atomic<MessageSink *> sink_{this};
};

// For a driver with no cycles of its own (the tests' virtual driver): one
// incoming short message (MIM_DATA or MIM_ERROR), on whatever thread it
// receives on, delivered as a cycle of one message through the same path a
// real driver's real-time thread delivers its cycles by (input_slots.h).
void deliverShortMessage(unsigned inputId, WORD wMsg, DWORD message, uint64_t timeMicros);

// Makes `driver` the service's driver (closing nothing: call with nothing open).
void installDriver(std::unique_ptr<Driver> driver);

// The driver: it joins a JACK server, or else a PipeWire daemon, whenever
// one answers, and follows it.
std::unique_ptr<Driver> makeDriver();

} // namespace midi
