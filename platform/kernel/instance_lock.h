// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// One instance per user: advisory locks that the system releases when the
// process ends, however it ends.
#pragma once

namespace platform {

// Takes the instance lock for the rest of this process's life. `another`
// tells whether another instance of this user's holds it. False when no lock
// can be had at all, so that one instance cannot be assured; the reason has
// then been written to standard error.
bool takeInstanceLock(bool &another);

} // namespace platform
