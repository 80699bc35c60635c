// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// Whether a server could take a client now, asked of its socket: no library
// loaded, no client made. A box waiting for a server, or on PipeWire while
// JACK may come back, asks this several times a second, and a connection
// that is made and closed at once is what a server takes for such a check.
#pragma once

namespace midi {

// The PipeWire daemon's socket takes a connection.
bool pipewireAnswers();

// A JACK server may answer: jackd's socket takes a connection, or (where the
// JACK library is PipeWire's own) the PipeWire daemon's does. A JACK library
// of another kind is tried whenever asked; with none installed, no JACK
// server can answer.
bool jackMayAnswer();

// The kind of JACK library the loader takes, looked at once (without
// loading it): jackd's own, PipeWire's, another, or none installed.
enum class JackKind { None, Jackd, PipeWire, Other };
JackKind jackLibraryKind();

} // namespace midi
