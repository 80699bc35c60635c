// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The program's message queue. Posting is safe from any thread (a signal's
// thread posts the close); everything else runs on the program's thread.
#include <deque>
#include <mutex>

#include "front_end.h"
#include "window_model.h"
#include "windows_internal.h"

namespace {

std::mutex queueMutex;
std::deque<MSG> queue;

} // namespace

bool platform::messageQueueEmpty() {
    std::lock_guard lock(queueMutex);
    return queue.empty();
}

using namespace platform;

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard lock(queueMutex);
        queue.push_back(MSG{hWnd, message, wParam, lParam, 0, {0, 0}});
    }
    frontEnd().wake();
    return TRUE;
}

void PostQuitMessage(int nExitCode) { PostMessage(nullptr, WM_QUIT, WPARAM(nExitCode), 0); }

BOOL GetMessage(MSG *lpMsg, HWND, UINT, UINT) {
    for (;;) {
        {
            std::lock_guard lock(queueMutex);
            if (!queue.empty()) {
                *lpMsg = queue.front();
                queue.pop_front();
                return lpMsg->message != WM_QUIT;
            }
        }
        frontEnd().waitForInput();
    }
}

BOOL TranslateMessage(const MSG *) { return FALSE; }
