// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Keeps a loaded object's code and data in memory so the real-time path never
// takes a page fault.
#pragma once

namespace platform {

// Locks every loadable segment of the shared object or program that holds
// `address`. Best effort: false (with errno set) when the system refused,
// for instance for want of the privilege or of locked-memory allowance.
bool lockObjectContaining(const void *address);

} // namespace platform
