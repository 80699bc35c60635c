// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The virtual driver. Sends are recorded lock-free into a ring that was
// allocated when the device was made, so the send path allocates nothing.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "service/driver.h"
#include "server/short_message.h"
#include "virtual/virtual_midi.h"

namespace midi {
namespace {

// Keeps a fixed set of in-memory MIDI devices behind the Driver interface and lets a test steer
// them through the VirtualMidi functions at the end. Each of those reaches the installed driver
// through driver(), which installs one on first use. Sends go into a device's ring and are read
// back by sent(), while feeds travel the other way, through deliverShortMessage. Feeder threads
// belong to the driver, so they are joined before it is replaced or removed.
constexpr size_t kRingSize = 1 << 16;
constexpr unsigned kMaxDevices = 16;

struct Device {
    std::string name;
    bool describable = true;
    MMRESULT openFailure = 0;
    int openCount = 0;
    std::unique_ptr<std::atomic<DWORD>[]> ring;
    // Counts the sends since the last clear and is not itself a ring position: the slot is this
    // value modulo kRingSize, so message number 65541 (counted from 0) lands in slot 5.
    std::atomic<size_t> sent{0};

    void makeRing() { ring = std::make_unique<std::atomic<DWORD>[]>(kRingSize); }
};

class VirtualDriver final : public Driver {
public:
    // The mapper does not pass through add(), so its ring is made here.
    VirtualDriver() { mapper_.name = "Virtual MIDI Mapper"; mapper_.makeRing(); }

    bool alive() const override { return true; }
    unsigned inputCount() override { return inputCount_; }
    unsigned outputCount() override { return outputCount_; }

    bool inputName(unsigned id, std::string &name) override {
        return describe(id < inputCount_ ? &inputs_[id] : nullptr, name);
    }
    bool outputName(unsigned id, std::string &name) override {
        return describe(output(id), name);
    }

    MMRESULT openInput(unsigned id) override { return open(id < inputCount_ ? &inputs_[id] : nullptr); }
    void closeInput(unsigned id) override { close(id < inputCount_ ? &inputs_[id] : nullptr); }
    MMRESULT openOutput(unsigned id) override {
        // Tested before output() is asked, because output() returns the mapper whether or not it
        // is present.
        if (id == kMapperId && !mapperPresent_)
            return MIDIERR_NOMAP;
        return open(output(id));
    }
    void closeOutput(unsigned id) override { close(output(id)); }

    MMRESULT send(unsigned id, DWORD message) override {
        Device *device = output(id);
        if (!device)
            return MMSYSERR_BADDEVICEID;
        size_t n = device->sent.load(std::memory_order_relaxed);
        device->ring[n % kRingSize].store(message, std::memory_order_relaxed);
        // The count is published after the slot is written. A reader that loads it with acquire
        // therefore also sees the message stored for it.
        device->sent.store(n + 1, std::memory_order_release);
        return MMSYSERR_NOERROR;
    }

    uint64_t nowMicros() override {
        using namespace std::chrono;
        // The steady clock does not jump when the wall time is set, so time stamps do not run
        // backwards.
        return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    }

    void record(const char *operation, unsigned id) override {
        std::lock_guard lock(logMutex_);
        log_ += operation;
        log_ += id == kMapperId ? std::string(" mapper") : " " + std::to_string(id);
        log_ += '\n';
    }

    int addInput(const char *name) { return add(inputs_, inputCount_, name); }
    int addOutput(const char *name) { return add(outputs_, outputCount_, name); }
    // An absent mapper also stops describing itself, so outputName fails for it as openOutput
    // does. Setting it present makes it describable again, even after VirtualMidiSetDescribable
    // turned that off.
    void setMapper(bool present) { mapperPresent_ = present; mapper_.describable = present; }

    // VIRTUAL_MAPPER names a device on the output side only; as an input id it is negative and
    // gives nullptr.
    Device *device(bool input, int id) {
        if (input)
            return id >= 0 && unsigned(id) < inputCount_ ? &inputs_[id] : nullptr;
        return output(id == VIRTUAL_MAPPER ? kMapperId : unsigned(id));
    }

    size_t sent(int id, DWORD *out, size_t max) {
        Device *d = device(false, id);
        if (!d)
            return 0;
        size_t total = d->sent.load(std::memory_order_acquire);
        // Limited by what was sent, what the ring still holds and what the caller has room for.
        // With 70000 sent and max 4, kept is 4 and the loop reads slots 4460 to 4463, oldest
        // first; the return value is still 70000.
        size_t kept = std::min({total, kRingSize, max});
        for (size_t i = 0; i < kept; ++i)
            out[i] = d->ring[(total - kept + i) % kRingSize].load(std::memory_order_relaxed);
        return total;
    }

    // Only the counts go back to zero. The rings keep their old contents, which sent() no longer
    // reaches because it copies no more than the count.
    void clearSent() {
        mapper_.sent = 0;
        for (unsigned i = 0; i < outputCount_; ++i)
            outputs_[i].sent = 0;
    }

    std::string log() {
        std::lock_guard lock(logMutex_);
        return log_;
    }
    void clearLog() {
        std::lock_guard lock(logMutex_);
        log_.clear();
    }

    std::vector<std::thread> feeders;

private:
    static bool describe(Device *device, std::string &name) {
        if (!device || !device->describable)
            return false;
        name = device->name;
        return true;
    }
    static MMRESULT open(Device *device) {
        if (!device)
            return MMSYSERR_BADDEVICEID;
        // A failing open returns before the count goes up, so it needs no matching close.
        if (device->openFailure)
            return device->openFailure;
        ++device->openCount;
        return MMSYSERR_NOERROR;
    }
    // Opens are counted: after two opens, one close still leaves the device open. A close without
    // an open is ignored, so the count stays at zero or above.
    static void close(Device *device) {
        if (device && device->openCount > 0)
            --device->openCount;
    }
    // Returns the new device's id, which is its index, or -1 once kMaxDevices exist. The ring is
    // made before the count goes up, so a device that output() can find already has one.
    int add(std::array<Device, kMaxDevices> &devices, unsigned &count, const char *name) {
        if (count == kMaxDevices)
            return -1;
        devices[count].name = name ? name : "";
        devices[count].makeRing();
        return int(count++);
    }
    Device *output(unsigned id) {
        if (id == kMapperId)
            return &mapper_;
        return id < outputCount_ ? &outputs_[id] : nullptr;
    }

    // Fixed arrays, because a Device holds an atomic and cannot be moved as a growing vector would
    // need. Pointers to devices stay valid while more are added.
    std::array<Device, kMaxDevices> inputs_, outputs_;
    unsigned inputCount_ = 0, outputCount_ = 0;
    Device mapper_;
    bool mapperPresent_ = true;
    std::mutex logMutex_;
    std::string log_;
};

// Does not own the driver; ownership goes to installDriver.
VirtualDriver *current = nullptr;
std::string logCopy;

VirtualDriver &driver() {
    if (!current)
        VirtualMidiInstall();
    return *current;
}

} // namespace
} // namespace midi

using namespace midi;

void VirtualMidiInstall(void) {
    // Running feeders must end first: they call driver() themselves, and destroying a thread that
    // is still joinable terminates the program.
    if (current)
        VirtualMidiJoinFeeds();
    auto fresh = std::make_unique<VirtualDriver>();
    // Taken before the move, which leaves fresh empty.
    current = fresh.get();
    installDriver(std::move(fresh));
}

void VirtualMidiRemove(void) {
    if (!current)
        return;
    // Must come before current is cleared, since joining goes through driver(), which would
    // install a new driver if it found none.
    VirtualMidiJoinFeeds();
    current = nullptr;
    installDriver(nullptr);
}

int VirtualMidiAddInput(const char *name) { return driver().addInput(name); }
int VirtualMidiAddOutput(const char *name) { return driver().addOutput(name); }
void VirtualMidiSetMapper(BOOL present) { driver().setMapper(present); }

void VirtualMidiSetDescribable(BOOL input, int id, BOOL describable) {
    if (Device *d = driver().device(input, id))
        d->describable = describable;
}

void VirtualMidiFailOpen(BOOL input, int id, MMRESULT code) {
    if (Device *d = driver().device(input, id))
        d->openFailure = code;
}

BOOL VirtualMidiIsOpen(BOOL input, int id) {
    Device *d = driver().device(input, id);
    return d && d->openCount > 0;
}

void VirtualMidiFeed(int id, DWORD message) {
    deliverShortMessage(unsigned(id), MIM_DATA, message, driver().nowMicros());
}

void VirtualMidiFeedBytes(int id, const BYTE *bytes, size_t count) {
    DecodedEvent event = decodeEvent(bytes, count);
    // Read once, so all parts decoded from one call carry the same time.
    uint64_t now = driver().nowMicros();
    if (event.kind == EventKind::Short)
        deliverShortMessage(unsigned(id), MIM_DATA, event.packed, now);
    else if (event.kind == EventKind::Parts)
        readEventParts(bytes, count, [&](WORD wMsg, uint32_t packed, uint32_t) { deliverShortMessage(unsigned(id), wMsg, packed, now); });
}

void VirtualMidiFeedOnThread(int id, const DWORD *messages, size_t count) {
    // The thread works on its own copy, so the caller's array may go as soon as this returns.
    std::vector<DWORD> copy(messages, messages + count);
    driver().feeders.emplace_back([id, copy = std::move(copy)] {
        for (DWORD message : copy)
            VirtualMidiFeed(id, message);
    });
}

void VirtualMidiJoinFeeds(void) {
    for (std::thread &t : driver().feeders)
        t.join();
    // Joined threads are dropped, because joining one a second time would throw.
    driver().feeders.clear();
}

size_t VirtualMidiSent(int id, DWORD *out, size_t max) { return driver().sent(id, out, max); }
void VirtualMidiClearSent(void) { driver().clearSent(); }

const char *VirtualMidiLog(void) {
    // The copy keeps the returned text valid until the next call of this function, even if the log
    // grows or is cleared meanwhile.
    logCopy = driver().log();
    return logCopy.c_str();
}

void VirtualMidiClearLog(void) { driver().clearLog(); }
