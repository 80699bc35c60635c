#!/bin/sh
# SPDX-License-Identifier: GPL-2.0-or-later
# Copyright (C) 2026 The Vantrel developers
# Runs a command with a /dev/shm of its own, so the JACK servers it starts
# (and whatever a killed one leaves behind) never meet any other server's
# registry, and all of it vanishes when the command ends. The command is
# told so (VANTREL_PRIVATE_SHM=1).
if [ "$(id -u)" = 0 ]; then
    flags="--mount"
else
    flags="--mount --map-root-user"
fi
if unshare $flags true 2>/dev/null; then
    exec unshare $flags --propagation private sh -c 'mount -t tmpfs -o mode=1777 tmpfs /dev/shm && VANTREL_PRIVATE_SHM=1 exec "$@"' sh "$@"
fi
exec "$@"
