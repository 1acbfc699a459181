// hfpanel-line-floor: the least a terminal program can do with the same I/O as the panel, for
// bench/e2e to measure beside it. It reads keys from its terminal and replies from a serial line in
// one poll() loop. Each key sends a 14-character frequency command, its bytes one character time
// apart at chained deadlines of the loop's wait (the first byte at once on a line idle for a
// character time); each read from the line is shown at a fixed place of the screen with one
// write().
//
// usage: hfpanel-line-floor DEVICE [CPS]   (CPS: characters per second, default 480)
// Ends on SIGTERM, SIGINT or SIGHUP, or on 'q' from the terminal; restores the terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

volatile sig_atomic_t stop_requested = 0;

void on_signal(int) {
  stop_requested = 1;
}

int64_t now_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

bool make_raw(int fd, termios* saved) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return false;
  if (saved != nullptr) *saved = t;
  cfmakeraw(&t);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  return tcsetattr(fd, TCSANOW, &t) == 0;
}

void write_all(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<size_t>(w);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: hfpanel-line-floor DEVICE [CPS]\n");
    return 2;
  }
  const double cps = argc == 3 ? std::atof(argv[2]) : 480.0;
  if (!(cps > 0)) {
    std::fprintf(stderr, "hfpanel-line-floor: CPS must be above 0\n");
    return 2;
  }
  const auto char_ns = static_cast<int64_t>(1e9 / cps + 0.5);
  const int line = open(argv[1], O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (line < 0) {
    std::fprintf(stderr, "hfpanel-line-floor: %s: %s\n", argv[1], std::strerror(errno));
    return 1;
  }
  make_raw(line, nullptr);
  termios saved{};
  const bool tty = make_raw(STDIN_FILENO, &saved);

  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGHUP, &sa, nullptr);

  const std::string command = "FA00014000000;";
  std::deque<char> queued;
  int64_t deadline = 0;    // when the next queued byte may go
  int64_t last_write = 0;  // when the last byte went out
  bool any_written = false;
  char buf[4096];
  std::string frame;

  while (stop_requested == 0) {
    // The loop's wait ends at the next byte's deadline, to the nanosecond.
    timespec timeout{};
    timespec* wait_for = nullptr;
    int64_t now = now_ns();
    if (!queued.empty()) {
      const int64_t wait = deadline > now ? deadline - now : 0;
      timeout = {static_cast<time_t>(wait / 1'000'000'000),
                 static_cast<long>(wait % 1'000'000'000)};
      wait_for = &timeout;
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {line, POLLIN, 0}};
    const int n = ppoll(fds, 2, wait_for, nullptr);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && (fds[0].revents & POLLIN) != 0) {
      const ssize_t r = read(STDIN_FILENO, buf, sizeof buf);
      if (r <= 0) break;
      if (std::memchr(buf, 'q', static_cast<size_t>(r)) != nullptr) break;
      now = now_ns();
      if (queued.empty())
        deadline = !any_written || now - last_write >= char_ns ? now : last_write + char_ns;
      queued.insert(queued.end(), command.begin(), command.end());
    }
    if (n > 0 && (fds[1].revents & POLLIN) != 0) {
      const ssize_t r = read(line, buf, sizeof buf);
      if (r > 0) {
        frame.assign("\x1b[6;20H");
        frame.append(buf, static_cast<size_t>(r > 40 ? 40 : r));
        write_all(STDOUT_FILENO, frame.data(), frame.size());
      }
    }
    now = now_ns();
    if (!queued.empty() && now >= deadline) {
      const char c = queued.front();
      queued.pop_front();
      last_write = now_ns();
      write_all(line, &c, 1);
      any_written = true;
      // Chained: the next deadline counts from this one, so a late wake-up does not make the
      // command longer; after a wake-up later than a character time it counts from the write.
      deadline += char_ns;
      if (deadline < last_write) deadline = last_write + char_ns;
    }
  }
  if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  close(line);
  return 0;
}
