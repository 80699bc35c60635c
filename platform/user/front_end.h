// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// What the windowing layer asks of the front end that shows it to a person.
#pragma once

#include <memory>
#include <string>

#include "windows.h"

namespace platform {

class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    // Blocks until wake() is called or the person does something. Runs on
    // the program's thread whenever its message queue is empty.
    virtual void waitForInput() = 0;
    // Any thread, also while waitForInput() has not begun yet.
    virtual void wake() = 0;

    virtual void windowShown(HWND) {}
    virtual void windowDestroyed(HWND) {}
    virtual void dialogOpened(HWND) {}
    virtual void dialogClosed(HWND) {}
    // A control's text, list, selection or focus changed.
    virtual void controlChanged(HWND) {}
    // The person chose Move from the window's system menu: the window
    // follows the pointer or the arrow keys.
    virtual void moveWindow(HWND) {}

    virtual int messageBox(HWND owner, const std::string &text, const std::string &caption, UINT type) = 0;
    virtual void beep() = 0;
};

void setFrontEnd(std::unique_ptr<FrontEnd> frontEnd);
FrontEnd &frontEnd();

// While WinMain runs: an exit() from anywhere (a toolkit whose display went
// away) closes the main window in order and ends the process.
void watchForUnexpectedExit();
void stopWatchingForUnexpectedExit();

// Any thread (a signal's, say): closes the main window as its system menu's
// Close does, at once or as soon as it exists.
void requestMainWindowClose();

// No display: message boxes and beeps go to standard error and answer OK.
std::unique_ptr<FrontEnd> makeHeadlessFrontEnd();

} // namespace platform
