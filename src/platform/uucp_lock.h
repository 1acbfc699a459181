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

}  // namespace hf
