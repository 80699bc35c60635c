// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// What the virtual driver's output devices were sent.
#pragma once

#include <vector>

#include "mmsystem.h"

// Every message sent to virtual output `output` (VIRTUAL_MAPPER for the
// mapper), oldest first, up to the last 4096.
std::vector<DWORD> sentTo(int output);
