#pragma once

namespace platform {

// True when another instance of this user's holds the instance lock;
// otherwise takes the lock for the rest of this process's life.
bool anotherInstanceRuns();

} // namespace platform
