// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright (C) 2026 The Vantrel developers
// jackd2's client library wakes each client downstream of ours through a
// semaphore file of that client's (/dev/shm/jack_sem.…), mapped into this
// process when the client is added and unmapped when it is removed. A
// removal that comes while our own client is still opening is dropped
// (jackd2 1.9.21), and the slot then keeps the closed client's semaphore
// for as long as our client stays open: the client that next takes that
// slot is triggered by the server but never woken by us. The sign is a
// semaphore file still mapped here after the server removed it.
#pragma once

#include <set>
#include <string>

namespace midi {

// The semaphores this process holds for good: removed by the server and
// still mapped here 100 ms after they were first seen so (a client closing
// just now is let go of within microseconds). Each is named by where it is
// mapped and its file's inode, so that a new one is told from an old one.
std::set<std::string> closedClientWakeUps();

} // namespace midi
