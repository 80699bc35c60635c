// Keeps a loaded object's code and data in memory so the real-time path never
// takes a page fault.
#pragma once

// Locks every loadable segment of the shared object or program that holds
// `address`. Best effort: without the privilege, nothing is locked.
void lockObjectContaining(const void *address);
