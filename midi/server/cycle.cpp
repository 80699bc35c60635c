// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
#include "server/cycle.h"

namespace midi {

__thread void *deliveringCycle __attribute__((tls_model("initial-exec"))) = nullptr;

} // namespace midi
