// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// The box's PipeWire context, configured with only what a filter node needs:
// real-time scheduling (module-rt, first, so that the data thread gets it),
// the native protocol and the client node. PipeWire's own client
// configuration also loads the adapter, metadata, session-manager and
// client-device modules, which nothing here uses and which cost a client
// about 100 kB of written pages.
//
// PipeWire reads a configuration only from a file, and PipeWire 1.x only
// from one whose name ends in .conf; its modules must be in it, so that they
// are loaded before the context starts its data thread. The file is made for
// the moment the context reads it: private to the user (the runtime folder,
// else the temporary one), made afresh under a name no one else can take,
// and removed at once.
#pragma once

#include <pipewire/context.h>
#include <pipewire/loop.h>

namespace midi {

// Caller holds a user of PipeWire's library. Null where PipeWire's client
// side (its support library or the modules) is not installed.
pw_context *makeFilterContext(pw_loop *loop);

} // namespace midi
