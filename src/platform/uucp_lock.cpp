// The UUCP lock files: made whole and linked into place, a stale one replaced under the lock
// directory's flock, nothing that is no regular file trusted, and no wait on a FIFO's writer.
#include "platform/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hf {

// The lock names the device itself, so that every name of one device (a by-id link, a link a
// test or another tool made) shares one lock and two devices never do: the path with its links
// resolved, as its name below /dev with '/' turned into '_' (ttyUSB0, pts_3), else its last part.
std::string lock_file_for(const std::string& dir, const std::string& path) {
  std::string device = path;
  if (char* real = realpath(path.c_str(), nullptr)) {
    device = real;
    std::free(real);
  }
  std::string name;
  if (device.rfind("/dev/", 0) == 0) {
    name = device.substr(5);
    std::replace(name.begin(), name.end(), '/', '_');
  } else {
    const size_t slash = device.rfind('/');
    name = slash == std::string::npos ? device : device.substr(slash + 1);
  }
  return dir + "/LCK.." + name;
}

namespace {

// What an existing lock file says about its holder.
enum class Holder : uint8_t { ALIVE, GONE, UNTRUSTED };

constexpr int FRESH_EMPTY_LOCK_S = 5;  // an empty lock file this young is still being written

constexpr int64_t NOT_A_PID = -1;

// The pid in a lock file: ten ASCII digits (with blanks and a newline), or the 4-byte binary
// form of older programs; NOT_A_PID when it holds neither. The number as written: whether it is a
// pid at all is the caller's to judge.
int64_t parse_lock_pid(const char* text, size_t n) {
  size_t i = 0;
  while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
  int64_t pid = 0;
  size_t digits = 0;
  for (; i < n && text[i] >= '0' && text[i] <= '9' && digits < 10; ++i, ++digits)
    pid = pid * 10 + (text[i] - '0');
  const bool ascii_end = i == n || text[i] == '\n' || text[i] == ' ' || text[i] == '\0';
  if (digits > 0 && ascii_end) return pid;
  if (n == sizeof(int32_t)) {
    int32_t binary = 0;
    std::memcpy(&binary, text, sizeof binary);
    return binary;
  }
  return NOT_A_PID;
}

// The highest pid this system gives (its pid_max; the kernel's own limit where that cannot be
// read).
int64_t highest_pid() {
  static const int64_t highest = [] {
    constexpr int64_t KERNEL_LIMIT = 4'194'304;
    std::FILE* f = std::fopen("/proc/sys/kernel/pid_max", "re");
    long long value = 0;
    const bool read = f != nullptr && std::fscanf(f, "%lld", &value) == 1 && value > 1;
    if (f != nullptr) std::fclose(f);
    return read ? static_cast<int64_t>(value) : KERNEL_LIMIT;
  }();
  return highest;
}

bool process_alive(pid_t pid) {
  return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// Looks at the lock file without following a link and without waiting for a FIFO's writer: only
// a regular file can be a lock; anything else there is refused (UNTRUSTED).
Holder lock_holder(const std::string& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return errno == ENOENT ? Holder::GONE : Holder::UNTRUSTED;
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Holder::UNTRUSTED;
  }
  char text[32] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n == 0 && time(nullptr) - info.st_mtime < FRESH_EMPTY_LOCK_S) return Holder::ALIVE;
  if (n <= 0) return Holder::GONE;
  const int64_t pid = parse_lock_pid(text, static_cast<size_t>(n));
  if (pid == NOT_A_PID) return Holder::GONE;
  // A number no process can have is no owner, and not taken as some other pid either (4294967297
  // would wrap to 1, which is always alive): the file is left alone.
  if (pid < 1 || pid > highest_pid()) return Holder::UNTRUSTED;
  return process_alive(static_cast<pid_t>(pid)) ? Holder::ALIVE : Holder::GONE;
}

// A private file in the lock directory holding our pid, to be linked into place whole.
bool write_temp_lock(const std::string& temp) {
  ::unlink(temp.c_str());  // a leftover of an earlier process with our pid
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return false;
  char text[16];
  const int len = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
  const bool ok = ::write(fd, text, static_cast<size_t>(len)) == len;
  ::close(fd);
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Our own processes remove a stale lock only while holding the directory's flock and after
// looking at the lock again under it, so that one never removes the lock another has just made.
// The flock is only tried for a short while: whoever holds it longer is not waited for, and the
// device counts as busy (another opener is at work; the next attempt looks again).
class DirectoryGuard {
 public:
  explicit DirectoryGuard(const std::string& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    for (int tries = 0; fd_ >= 0 && tries < 100; ++tries) {
      if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        held_ = true;
        return;
      }
      const timespec pause{0, 2'000'000};
      nanosleep(&pause, nullptr);
    }
  }
  ~DirectoryGuard() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryGuard(const DirectoryGuard&) = delete;
  DirectoryGuard& operator=(const DirectoryGuard&) = delete;
  bool held() const { return held_; }

 private:
  int fd_;
  bool held_ = false;
};

// A stale lock is removed and ours linked in its place under the directory guard, after a second
// look: nobody else removes a lock meanwhile, and the file removed is the stale one (no link can
// succeed while it is there).
LockResult place_lock(const std::string& dir, const std::string& temp, const std::string& file) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (::link(temp.c_str(), file.c_str()) == 0) return LockResult::LOCKED;
    if (errno != EEXIST) return LockResult::SKIPPED;
    const Holder holder = lock_holder(file);
    if (holder == Holder::ALIVE) return LockResult::BUSY;
    if (holder == Holder::UNTRUSTED) return LockResult::UNTRUSTED;
    const DirectoryGuard guard(dir);
    if (!guard.held()) return LockResult::BUSY;
    const Holder again = lock_holder(file);
    if (again == Holder::ALIVE) return LockResult::BUSY;
    if (again == Holder::UNTRUSTED) return LockResult::UNTRUSTED;
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return LockResult::SKIPPED;
    if (::link(temp.c_str(), file.c_str()) == 0) return LockResult::LOCKED;
    if (errno != EEXIST) return LockResult::SKIPPED;
  }
  return LockResult::BUSY;
}

}  // namespace

// The lock file appears with its content or not at all: our pid is written under a private name
// and link()ed into place, which fails when any lock is there. A lock of a live process means the
// device is busy; one whose process is gone is replaced; something that is no regular file is
// not trusted, and the device is used without a lock file, as where no lock file can be made.
LockResult take_lock(const std::string& dir, const std::string& file) {
  static std::atomic<unsigned> serial{0};  // two ports of one process never share a name
  const std::string temp = dir + "/LTMP." + std::to_string(getpid()) + "." +
                           std::to_string(serial.fetch_add(1, std::memory_order_relaxed));
  if (!write_temp_lock(temp)) return LockResult::SKIPPED;
  const LockResult result = place_lock(dir, temp, file);
  ::unlink(temp.c_str());
  return result;
}

namespace {

// A held lock's place. Its state is the place's generation times 4 and a phase: free, being
// filled, held, being removed. Only a free place is filled and only a held one removed, each by
// the one thread whose exchange moved it on; the name stays as it is while it is removed.
struct HeldPlace {
  std::atomic<uint64_t> state{0};
  char file[512] = {};
};
enum : uint64_t { FREE = 0, FILLING = 1, HELD = 2, REMOVING = 3 };
constexpr int HELD_PLACES = 8;
HeldPlace held_places[HELD_PLACES];
static_assert(std::atomic<uint64_t>::is_always_lock_free, "a crash handler reads these");

// Removes place's file if it is still held in generation `held` (a state whose phase is HELD).
void remove_held(HeldPlace& place, uint64_t held) {
  uint64_t expected = held;
  if (!place.state.compare_exchange_strong(expected, held - HELD + REMOVING)) return;
  ::unlink(place.file);
  place.state.store(held - HELD + 4 + FREE);
}

}  // namespace

HeldLockId hold_lock(const std::string& file) {
  if (file.size() >= sizeof held_places[0].file) return NO_HELD_LOCK;
  for (int i = 0; i < HELD_PLACES; ++i) {
    HeldPlace& place = held_places[i];
    uint64_t state = place.state.load();
    if (state % 4 != FREE || !place.state.compare_exchange_strong(state, state + FILLING)) continue;
    std::memcpy(place.file, file.c_str(), file.size() + 1);
    const uint64_t held = state + HELD;
    place.state.store(held);
    // The id: the held state and the place, never 0.
    return held * HELD_PLACES + static_cast<uint64_t>(i) + 1;
  }
  return NO_HELD_LOCK;
}

void release_lock(HeldLockId id) {
  if (id == NO_HELD_LOCK) return;
  const uint64_t n = id - 1;
  remove_held(held_places[n % HELD_PLACES], n / HELD_PLACES);
}

void release_held_locks() {
  for (HeldPlace& place : held_places) {
    const uint64_t state = place.state.load();
    if (state % 4 == HELD) remove_held(place, state);
  }
}

}  // namespace hf
