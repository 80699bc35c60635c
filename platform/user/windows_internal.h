// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Shared among the windowing layer's own files.
#pragma once

#include <memory>
#include <vector>

#include "window_model.h"

namespace platform {

HWND newWindow(std::unique_ptr<Window> window);
void eraseWindow(HWND handle);
std::vector<HWND> windowsOwnedBy(HWND owner);
HMENU newMenu();

// The dialog manager's window procedure, and the controls'.
LRESULT dialogWindowProc(Window &dialog, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT controlWindowProc(Window &control, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace platform
