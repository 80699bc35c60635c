// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The MIDI service: device numbering, the handle tables, opening and closing,
// delivery of input to the callbacks and sending on output handles.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "service/driver.h"
#include "service/error_text.h"
#include "service/handle_table.h"
#include "service/input_slots.h"
#include "kernel/memory_lock.h"
#include "mmsystem.h"

namespace midi {

InputChannel inputChannel;

namespace {

struct OutputSlot {
    std::atomic<uint16_t> handle{0};
    bool claimed = false;
    unsigned device = 0;
};

HandleTable<OutputSlot, 1> outputs;

// Serialises everything but sending and delivery, which never take it.
std::mutex controlMutex;
std::unique_ptr<Driver> ownedDriver;
std::atomic<Driver *> activeDriver{nullptr};

// Before the first operation makes a driver (or after a test took its own
// away): no devices, and every open says there is no server.
class NoDriver final : public Driver {
public:
    static constexpr MMRESULT failure = MIDIERR_NOSERVER;
    bool alive() const override { return false; }
    unsigned inputCount() override { return 0; }
    unsigned outputCount() override { return 0; }
    bool inputName(unsigned, std::string &) override { return false; }
    bool outputName(unsigned, std::string &) override { return false; }
    MMRESULT openInput(unsigned) override { return failure; }
    void closeInput(unsigned) override {}
    MMRESULT openOutput(unsigned) override { return failure; }
    void closeOutput(unsigned) override {}
    MMRESULT send(unsigned, DWORD) override { return failure; }
    uint64_t nowMicros() override { return 0; }
};

NoDriver noDriver;
// Drivers replaced (by a test's own): stopped, but kept, since a send that
// found its handle just before may still be reading one.
std::vector<std::unique_ptr<Driver>> retiredDrivers;

// Stops the driver and keeps it; one that could not stop in time still has a
// thread in a server's call, and is left to the process's end as it is.
bool retire(std::unique_ptr<Driver> driver) {
    if (!driver)
        return true;
    if (!driver->stop()) {
        (void)driver.release();
        return false;
    }
    retiredDrivers.push_back(std::move(driver));
    return true;
}

// Caller holds controlMutex. The driver is made at the first operation
// and stays: it waits for a server, and follows it as it goes and comes back.
bool serviceClosed = false;
Driver &controlDriver() {
    Driver *driver = activeDriver.load(std::memory_order_acquire);
    if (driver && driver != &noDriver)
        return *driver;
    if (serviceClosed)
        return noDriver;
    ownedDriver = makeDriver();
    activeDriver.store(ownedDriver.get(), std::memory_order_release);
    return *ownedDriver;
}

void copyName(const std::string &name, char *out) {
    std::memset(out, 0, MAXPNAMELEN);
    std::memcpy(out, name.data(), std::min<size_t>(name.size(), MAXPNAMELEN - 1));
}

// Label of a device that cannot describe itself; the entry still takes its
// place. With a table of numbers that cannot be read, none can.
std::string unnamedDevice(Driver &driver, bool input, unsigned id) {
    if (id == kMapperId)
        return "MIDI Mapper (not available)";
    return std::string(input ? "Input " : "Output ") + std::to_string(id + 1) +
           (driver.tableProblem().empty() ? " (no name)" : " (table unreadable)");
}

// An open that failed: its text, asked for next on this thread, names the
// device as the dialogs show it. (The caller holds controlMutex.)
MMRESULT failedOpen(Driver &driver, MMRESULT status, bool input, unsigned id) {
    FailedOpen failed{status, input, !input && id == kMapperId, "", driver.tableProblem()};
    if (!failed.mapper && !(input ? driver.inputName(id, failed.port) : driver.outputName(id, failed.port)))
        failed.port.clear();
    rememberFailedOpen(std::move(failed));
    return status;
}

const bool lockedAtLoad = (platform::lockObjectContaining(reinterpret_cast<const void *>(&deliverShortMessage)), true);

} // namespace

void installDriver(std::unique_ptr<Driver> driver) {
    std::lock_guard lock(controlMutex);
    retire(std::move(ownedDriver));
    // Without a driver, the next operation looks for a server again.
    activeDriver.store(driver ? driver.get() : &noDriver, std::memory_order_release);
    ownedDriver = std::move(driver);
}

// One message as a cycle of its own, delivered as a real driver's real-time
// thread delivers its cycles, to the inputs started on that device.
void deliverShortMessage(unsigned inputId, WORD wMsg, DWORD message, uint64_t timeMicros) {
    StartedInputs started;
    unsigned n = inputChannel.begin(started), onDevice = 0;
    for (unsigned i = 0; i < n; ++i)
        if (started.to[i].device == inputId)
            started.to[onDevice++] = started.to[i];
    if (onDevice)
        deliverInCycle(started.to, onDevice, wMsg, message, uint32_t(timeMicros / 1000));
    inputChannel.end();
}

bool closeService() {
    std::lock_guard lock(controlMutex);
    serviceClosed = true;
    activeDriver.store(&noDriver, std::memory_order_release);
    return retire(std::move(ownedDriver));
}

ServiceState serviceState() {
    std::lock_guard lock(controlMutex);
    Driver *driver = activeDriver.load(std::memory_order_acquire);
    return driver ? driver->state() : ServiceState{};
}

} // namespace midi

using namespace midi;

UINT midiInGetNumDevs(void) {
    std::lock_guard lock(controlMutex);
    return UINT(std::min(controlDriver().inputCount(), 0xFFFEu));
}

UINT midiOutGetNumDevs(void) {
    std::lock_guard lock(controlMutex);
    return UINT(std::min(controlDriver().outputCount(), 0xFFFEu));
}

MMRESULT midiInGetDevCaps(UINT uDeviceID, LPMIDIINCAPS lpCaps, UINT uSize) {
    if (!lpCaps)
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(controlMutex);
    MIDIINCAPS caps{};
    caps.wMid = 1;
    caps.wPid = 1;
    caps.vDriverVersion = 0x0100;
    std::string name;
    bool described = uDeviceID < controlDriver().inputCount() && controlDriver().inputName(uDeviceID, name);
    copyName(described ? name : unnamedDevice(controlDriver(), true, uDeviceID), caps.szPname);
    std::memcpy(lpCaps, &caps, std::min<size_t>(uSize, sizeof caps));
    return described ? MMSYSERR_NOERROR : MMSYSERR_BADDEVICEID;
}

MMRESULT midiOutGetDevCaps(UINT uDeviceID, LPMIDIOUTCAPS lpCaps, UINT uSize) {
    if (!lpCaps)
        return MMSYSERR_INVALPARAM;
    std::lock_guard lock(controlMutex);
    MIDIOUTCAPS caps{};
    caps.wMid = 1;
    caps.wPid = 1;
    caps.vDriverVersion = 0x0100;
    caps.wTechnology = uDeviceID == MIDI_MAPPER ? MOD_MAPPER : MOD_MIDIPORT;
    caps.wChannelMask = 0xFFFF;
    unsigned id = uDeviceID == MIDI_MAPPER ? kMapperId : uDeviceID;
    Driver &driver = controlDriver();
    std::string name;
    bool described = (id == kMapperId || id < driver.outputCount()) && driver.outputName(id, name);
    copyName(described ? name : unnamedDevice(driver, false, id), caps.szPname);
    std::memcpy(lpCaps, &caps, std::min<size_t>(uSize, sizeof caps));
    return described ? MMSYSERR_NOERROR : (id == kMapperId ? MIDIERR_NOMAP : MMSYSERR_BADDEVICEID);
}

MMRESULT midiInOpen(HMIDIIN *lphMidiIn, UINT uDeviceID, MIDIINPROC dwCallback, DWORD dwInstance,
                    DWORD dwFlags) {
    if (!lphMidiIn)
        return MMSYSERR_INVALPARAM;
    *lphMidiIn = 0;
    if (dwFlags != CALLBACK_FUNCTION && dwFlags != CALLBACK_NULL)
        return MMSYSERR_INVALFLAG;
    if (dwFlags == CALLBACK_FUNCTION && !dwCallback)
        return MMSYSERR_INVALPARAM;
    std::unique_lock lock(controlMutex);
    Driver &driver = controlDriver();
    driver.record("in.open", uDeviceID);
    uint16_t handle = 0;
    InputSlot *slot = inputChannel.slots.claim(handle);
    if (!slot)
        return MMSYSERR_NOMEM;
    if (MMRESULT status = driver.openInput(uDeviceID)) {
        inputChannel.slots.unclaim(*slot);
        return failedOpen(driver, status, true, uDeviceID);
    }
    slot->callback = dwFlags == CALLBACK_FUNCTION ? dwCallback : nullptr;
    slot->instance = dwInstance;
    slot->device = uDeviceID;
    inputChannel.slots.publish(*slot, handle);
    *lphMidiIn = handle;
    lock.unlock();
    if (slot->callback)
        slot->callback(handle, MIM_OPEN, dwInstance, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStart(HMIDIIN hMidiIn) {
    std::lock_guard lock(controlMutex);
    InputSlot *slot = inputChannel.slots.find(hMidiIn);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    Driver &driver = *activeDriver.load();
    driver.record("in.start", slot->device);
    if (slot->callback && !inputChannel.started(*slot))
        inputChannel.start(*slot, uint32_t(driver.nowMicros() / 1000));
    return MMSYSERR_NOERROR;
}

static MMRESULT stopInput(HMIDIIN hMidiIn, const char *what) {
    std::lock_guard lock(controlMutex);
    InputSlot *slot = inputChannel.slots.find(hMidiIn);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    activeDriver.load()->record(what, slot->device);
    inputChannel.stop(*slot);
    return MMSYSERR_NOERROR;
}

MMRESULT midiInStop(HMIDIIN hMidiIn) { return stopInput(hMidiIn, "in.stop"); }

// No buffers are ever given, so a reset has nothing to return: it stops.
MMRESULT midiInReset(HMIDIIN hMidiIn) { return stopInput(hMidiIn, "in.reset"); }

MMRESULT midiInClose(HMIDIIN hMidiIn) {
    std::unique_lock lock(controlMutex);
    InputSlot *slot = inputChannel.slots.find(hMidiIn);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    Driver &driver = *activeDriver.load();
    driver.record("in.close", slot->device);
    inputChannel.stop(*slot);
    driver.closeInput(slot->device);
    MIDIINPROC callback = slot->callback;
    DWORD instance = slot->instance;
    inputChannel.slots.release(*slot);
    lock.unlock();
    if (callback)
        callback(hMidiIn, MIM_CLOSE, instance, 0, 0);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutOpen(HMIDIOUT *lphMidiOut, UINT uDeviceID, DWORD, DWORD, DWORD dwFlags) {
    if (!lphMidiOut)
        return MMSYSERR_INVALPARAM;
    *lphMidiOut = 0;
    if (dwFlags != CALLBACK_NULL)
        return MMSYSERR_INVALFLAG;
    std::lock_guard lock(controlMutex);
    Driver &driver = controlDriver();
    unsigned id = uDeviceID == MIDI_MAPPER ? kMapperId : uDeviceID;
    driver.record("out.open", id);
    uint16_t handle = 0;
    OutputSlot *slot = outputs.claim(handle);
    if (!slot)
        return MMSYSERR_NOMEM;
    if (MMRESULT status = driver.openOutput(id)) {
        outputs.unclaim(*slot);
        return failedOpen(driver, status, false, id);
    }
    slot->device = id;
    outputs.publish(*slot, handle);
    *lphMidiOut = handle;
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutClose(HMIDIOUT hMidiOut) {
    std::lock_guard lock(controlMutex);
    OutputSlot *slot = outputs.find(hMidiOut);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    Driver &driver = *activeDriver.load();
    driver.record("out.close", slot->device);
    // A send that found the slot just before this keeps writing into the
    // driver's own buffer: harmless. Later sends find no slot.
    outputs.release(*slot);
    driver.closeOutput(slot->device);
    return MMSYSERR_NOERROR;
}

MMRESULT midiOutShortMsg(HMIDIOUT hMidiOut, DWORD dwMsg) {
    OutputSlot *slot = outputs.find(hMidiOut);
    if (!slot)
        return MMSYSERR_INVALHANDLE;
    return activeDriver.load(std::memory_order_acquire)->sink()->send(slot->device, dwMsg);
}
