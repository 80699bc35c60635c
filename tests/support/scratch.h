// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The test process's own scratch directory: made with mkdtemp in $TMPDIR
// when first asked for, removed when the process ends (also after a failed
// test). Nothing a test makes lives anywhere else.
#pragma once

#include <string>

// The directory, without a trailing slash.
const std::string &scratchDirectory();
// A path inside it, for `name` (which may hold slashes).
std::string scratchPath(const std::string &name);
