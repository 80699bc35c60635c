// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "sent.h"

#include "virtual/virtual_midi.h"

std::vector<DWORD> sentTo(int output) {
    std::vector<DWORD> sent(4096);
    size_t total = VirtualMidiSent(output, sent.data(), sent.size());
    sent.resize(total < sent.size() ? total : sent.size());
    return sent;
}
