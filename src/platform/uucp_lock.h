// UUCP lock files: "LCK..NAME" in the lock directory, holding the owner's pid as ten ASCII
// digits and a newline, so that programs that share serial devices keep out of each other's way.
#pragma once

#include <cstdint>
#include <string>

namespace hf {

// The UUCP lock file in dir for the device at path: "LCK.." and the name of the device itself,
// links resolved, so that every name of one device shares one lock ("LCK..ttyUSB0", "LCK..pts_3").
std::string lock_file_for(const std::string& dir, const std::string& path);

enum class LockResult : uint8_t {
  LOCKED,     // the lock file is ours
  BUSY,       // a live process holds the device (or another opener is at work)
  SKIPPED,    // no lock file can be made here: the device is used without one
  UNTRUSTED,  // what stands under the lock's name is no regular file: used without a lock
};

// Takes the lock file `file` in dir (see lock_file_for), replacing a stale one.
LockResult take_lock(const std::string& dir, const std::string& file);

// The lock files this process holds, so that each is removed once whoever lets go first: its
// holder (release_lock), another thread that will not wait for a holder stuck in a call (the same
// call, with the id the holder published), or a crash handler (release_held_locks). A file removed
// once is never removed again under the same id, so a late release cannot take away a lock that
// another program has made since under the same name.
using HeldLockId = uint64_t;
constexpr HeldLockId NO_HELD_LOCK = 0;

// Notes file (ours, from take_lock) as held; NO_HELD_LOCK when all places are taken (the file is
// then removed only by its holder).
HeldLockId hold_lock(const std::string& file);
// Removes the file unless it was removed already; any thread.
void release_lock(HeldLockId id);
// Removes every held lock file. Async-signal-safe: for a crash handler.
void release_held_locks();

}  // namespace hf
