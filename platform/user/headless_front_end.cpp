// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The front end for a machine with no display: nothing is shown, message
// boxes and beeps go to standard error and are answered with OK.
#include <condition_variable>
#include <mutex>
#include <string>

#include "front_end.h"

namespace platform {
namespace {

class HeadlessFrontEnd final : public FrontEnd {
public:
    void waitForInput() override {
        std::unique_lock lock(mutex_);
        woken_.wait(lock, [&] { return awake_; });
        awake_ = false;
    }

    void wake() override {
        {
            std::lock_guard lock(mutex_);
            awake_ = true;
        }
        woken_.notify_one();
    }

    int messageBox(HWND, const std::string &text, const std::string &caption, UINT) override {
        std::string line = caption + ": " + text + "\n";
        OutputDebugString(line.c_str());
        return IDOK;
    }

    void beep() override { OutputDebugString("\a"); }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    bool awake_ = false;
};

} // namespace

std::unique_ptr<FrontEnd> makeHeadlessFrontEnd() { return std::make_unique<HeadlessFrontEnd>(); }

} // namespace platform
