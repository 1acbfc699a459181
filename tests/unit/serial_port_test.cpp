// The POSIX serial device layer on real ptys: line settings applied and given back, exclusive use
// through lock files and flock, and the texts of the failures the operator reads.
#include "platform/serial_port.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace hf {
namespace {

namespace fs = std::filesystem;

// A pty pair; the slave fd stays open as an observer of the line settings.
struct Pty {
  Pty() {
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  int master = -1;
  int slave = -1;
  std::string path;
};

std::string read_file(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string pid_line(long pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10ld\n", pid);
  return text;
}

class SerialPortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/hf-serial-port-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    lock_dir = pattern;
    ASSERT_FALSE(pty.path.empty());
  }
  void TearDown() override { fs::remove_all(lock_dir); }

  // A pty slave /dev/pts/N is locked as LCK..pts_N.
  fs::path lock_file() const {
    std::string name = fs::canonical(pty.path).string().substr(5);
    std::replace(name.begin(), name.end(), '/', '_');
    return lock_dir / ("LCK.." + name);
  }

  Pty pty;
  fs::path lock_dir;
};

TEST_F(SerialPortTest, AppliesRaw4800EightN1AndRestoresTheLineOnClose) {
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  SerialPort port(lock_dir);
  ASSERT_TRUE(port.open(pty.path).ok());

  termios line{};
  ASSERT_EQ(tcgetattr(pty.slave, &line), 0);
  EXPECT_EQ(cfgetispeed(&line), B4800);
  EXPECT_EQ(cfgetospeed(&line), B4800);
  EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD),
            static_cast<tcflag_t>(CS8 | CLOCAL | CREAD));
  EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP), 0u);
  EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(line.c_oflag & OPOST, 0u);
  EXPECT_EQ(line.c_cc[VMIN], 1);
  EXPECT_EQ(line.c_cc[VTIME], 0);
  EXPECT_EQ(fcntl(port.fd(), F_GETFL) & O_NONBLOCK, O_NONBLOCK);
  EXPECT_EQ(read_file(lock_file()), pid_line(getpid()));

  port.close();
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_iflag, before.c_iflag);
  EXPECT_EQ(after.c_oflag, before.c_oflag);
  EXPECT_EQ(after.c_cflag, before.c_cflag);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
  EXPECT_FALSE(fs::exists(lock_file()));
  EXPECT_FALSE(port.is_open());
}

// With a lock directory the lock file refuses the second user; without one, the flock does.
TEST_F(SerialPortTest, SecondOpenIsRefusedWhileTheFirstHoldsTheDevice) {
  for (const fs::path& dir : {lock_dir, lock_dir / "missing"}) {
    SCOPED_TRACE(dir);
    SerialPort first(dir);
    SerialPort second(dir);
    ASSERT_TRUE(first.open(pty.path).ok());
    const SerialStatus refused = second.open(pty.path);
    EXPECT_EQ(refused.condition, SerialCondition::IN_USE);
    EXPECT_EQ(serial_port_message("COM1", pty.path, refused),
              "COM1 " + pty.path + ": is in use by another program - see hfpanel --list-ports");
    EXPECT_FALSE(second.is_open());
    EXPECT_TRUE(first.is_open());
    first.close();
    EXPECT_TRUE(second.open(pty.path).ok());
  }
}

// The lock belongs to the device, not to the name it was opened by: a link to a held device finds
// it in use, and another device whose link has the same last name does not.
TEST_F(SerialPortTest, LockNamesTheDeviceBehindItsLinks) {
  const fs::path link = lock_dir / "radio";
  fs::create_symlink(pty.path, link);
  SerialPort first(lock_dir);
  ASSERT_TRUE(first.open(pty.path).ok());
  EXPECT_TRUE(fs::exists(lock_file()));
  SerialPort by_link(lock_dir);
  EXPECT_EQ(by_link.open(link.string()).condition, SerialCondition::IN_USE);

  Pty other;
  fs::create_directory(lock_dir / "elsewhere");
  const fs::path same_name = lock_dir / "elsewhere" / "radio";
  fs::create_symlink(other.path, same_name);
  SerialPort second(lock_dir);
  EXPECT_TRUE(second.open(same_name.string()).ok()) << "a different device with the same link name";
}

// What a crash handler gives back: exclusive mode (which would otherwise outlive us while another
// process holds the device, as the other end of a pty does), the line settings and the lock file.
TEST_F(SerialPortTest, CrashReleaseGivesTheDeviceBack) {
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave, &before), 0);
  SerialPort port(lock_dir);
  ASSERT_TRUE(port.open(pty.path).ok());
  int exclusive = 0;
  ASSERT_EQ(ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
  ASSERT_EQ(exclusive, 1);

  release_serial_ports_after_crash();
  ASSERT_EQ(ioctl(pty.slave, TIOCGEXCL, &exclusive), 0);
  EXPECT_EQ(exclusive, 0);
  termios after{};
  ASSERT_EQ(tcgetattr(pty.slave, &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_FALSE(fs::exists(lock_file()));
  release_serial_ports_after_crash();  // nothing left to give back
  port.close();
}

// What the radio's side of pty holds, waiting at most a second for the first byte.
std::string radio_side(int master) {
  std::string got;
  for (pollfd p{master, POLLIN, 0}; poll(&p, 1, got.empty() ? 1000 : 0) > 0;) {
    char buffer[64];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

// A crash sends the text the port was last given, whenever it was given: before the open, or while
// open (the dialect is settled after the port opened); nothing without one, or with one too long
// to send whole.
TEST_F(SerialPortTest, CrashSendsTheUnkeyTextItWasLastGiven) {
  struct Case {
    const char* what;
    std::vector<std::string> before_open, while_open;
    std::string sent;
  };
  const std::string too_long(CRASH_UNKEY_MAX + 1, 'X');
  const std::vector<Case> cases = {
      {"given before the open", {"ZQ9;"}, {}, "ZQ9;"},
      {"changed while open", {"AB;"}, {"CD1;", "EF23;"}, "EF23;"},
      {"given only while open", {}, {"GH;"}, "GH;"},
      {"none", {}, {}, ""},
      {"taken back", {"AB;"}, {""}, ""},
      {"too long", {"AB;"}, {too_long}, ""},
      {"the longest", {}, {too_long.substr(1)}, too_long.substr(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SerialPort port(lock_dir);
    for (const std::string& text : c.before_open) port.set_unkey_on_crash(text);
    ASSERT_TRUE(port.open(pty.path).ok());
    for (const std::string& text : c.while_open) port.set_unkey_on_crash(text);
    release_serial_ports_after_crash();
    if (c.sent.empty()) {
      pollfd p{pty.master, POLLIN, 0};
      EXPECT_EQ(poll(&p, 1, 100), 0) << "bytes sent: " << radio_side(pty.master);
    } else {
      EXPECT_EQ(radio_side(pty.master), c.sent);
    }
    port.close();
  }
}

pid_t dead_pid() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

std::string binary_pid(int32_t pid) {
  return std::string(reinterpret_cast<const char*>(&pid), sizeof pid);
}

TEST_F(SerialPortTest, StaleLockIsReplacedAndALiveOneIsRespected) {
  struct Case {
    const char* what;
    std::string content;
    bool opens;
  };
  const std::vector<Case> cases = {
      {"dead owner", pid_line(dead_pid()), true},
      {"dead owner, binary", binary_pid(dead_pid()), true},
      {"unreadable owner", "junk\n", true},
      {"live owner", pid_line(1), false},
      {"live owner, bare digits", "1", false},
      {"live owner, binary", binary_pid(1), false},
      {"empty, being written", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(lock_file()) << c.content;
    SerialPort port(lock_dir);
    const SerialStatus status = port.open(pty.path);
    EXPECT_EQ(status.ok(), c.opens);
    EXPECT_EQ(read_file(lock_file()), c.opens ? pid_line(getpid()) : c.content);
    port.close();
    EXPECT_EQ(fs::exists(lock_file()), !c.opens);
    fs::remove(lock_file());
    EXPECT_EQ(std::distance(fs::directory_iterator(lock_dir), fs::directory_iterator()), 0)
        << "no temporary file is left";
  }
}

// A number in the lock file that no process of this system can have (beyond its pid_max, 0, a
// negative binary one) names no owner, and is not wrapped into one (4294967297 is 1 modulo 2^32,
// and pid 1 is always alive): the device opens without a lock and the file is left alone. The
// highest pid itself is an ordinary pid.
TEST_F(SerialPortTest, LockPidOutsideThePidRangeIsNotTrusted) {
  long long pid_max = 0;
  std::ifstream("/proc/sys/kernel/pid_max") >> pid_max;
  ASSERT_GT(pid_max, 1);
  struct Case {
    std::string content;
    bool untrusted;
  } const cases[] = {
      {"4294967297\n", true},
      {"  4294967297\n", true},
      {std::to_string(pid_max + 1) + "\n", true},
      {"0000000000\n", true},
      {binary_pid(-5), true},
      {pid_line(static_cast<pid_t>(pid_max)), false},  // no such process: a stale lock
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    std::ofstream(lock_file()) << c.content;
    SerialPort port(lock_dir);
    ASSERT_TRUE(port.open(pty.path).ok());
    EXPECT_EQ(port.lock_untrusted(), c.untrusted);
    EXPECT_EQ(read_file(lock_file()), c.untrusted ? c.content : pid_line(getpid()));
    port.close();
    fs::remove(lock_file());
  }
}

// Whatever else stands under the lock's name is neither read (a FIFO would never answer) nor
// removed: the device opens without a lock file and says so.
TEST_F(SerialPortTest, LockPlaceHoldingNoRegularFileIsNotTrusted) {
  struct Case {
    const char* what;
    void (*make)(const fs::path& where);
  };
  const Case cases[] = {
      {"fifo", [](const fs::path& where) { ASSERT_EQ(mkfifo(where.c_str(), 0666), 0); }},
      {"symlink", [](const fs::path& where) { fs::create_symlink("/dev/null", where); }},
      {"directory", [](const fs::path& where) { fs::create_directory(where); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.make(lock_file());
    SerialPort port(lock_dir);
    const SerialStatus status = port.open(pty.path);
    EXPECT_TRUE(status.ok());
    EXPECT_TRUE(port.lock_untrusted());
    EXPECT_EQ(serial_port_message("COM1", pty.path, {SerialCondition::LOCK_UNTRUSTED, 0}),
              "COM1 " + pty.path + ": untrusted lock file, used without one");
    port.close();
    EXPECT_TRUE(fs::exists(fs::symlink_status(lock_file()))) << "left where it was";
    fs::remove(lock_file());
  }
}

// Two processes open the device at the same moment, round after round, half of the rounds with a
// stale lock to replace: exactly one wins, and while it holds the device the lock file is there
// and names it.
TEST_F(SerialPortTest, SimultaneousOpensLeaveTheWinnerItsLockFile) {
  constexpr int ROUNDS = 300;
  const std::string stale = pid_line(dead_pid());
  int lost_locks = 0;
  int wins = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    if (round % 2 == 1) std::ofstream(lock_file()) << stale;
    int go[2];
    int done[2];
    int results[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    ASSERT_EQ(pipe(results), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = fork();
      if (child == 0) {
        char byte;
        close(go[1]);
        close(done[1]);
        if (read(go[0], &byte, 1) != 0) _exit(3);
        SerialPort port(lock_dir);
        const bool opened = port.open(pty.path).ok();
        // Everyone has tried before the holder looks at its lock file.
        char report = 'l';
        if (opened) report = read_file(lock_file()) == pid_line(getpid()) ? 'w' : 'x';
        if (write(results[1], &report, 1) != 1) _exit(3);
        if (read(done[0], &byte, 1) != 0) _exit(3);
        // The fixture keeps the pty open, so the exclusive mode a winner set would outlive its
        // _exit and refuse the next round's opens to a user without privileges.
        port.close();
        _exit(0);
      }
    }
    close(go[0]);
    close(go[1]);  // both start at once
    std::string reports;
    char report;
    while (reports.size() < 2 && read(results[0], &report, 1) == 1) reports += report;
    close(done[0]);
    close(done[1]);
    for (pid_t child : children) waitpid(child, nullptr, 0);
    close(results[0]);
    close(results[1]);
    ASSERT_EQ(reports.size(), 2u);
    std::sort(reports.begin(), reports.end());
    wins += reports == "lw" ? 1 : 0;
    lost_locks += reports.find('x') != std::string::npos ? 1 : 0;
    EXPECT_NE(reports, "ww") << "round " << round << ": both opened";
    fs::remove(lock_file());
  }
  EXPECT_EQ(lost_locks, 0) << "rounds where the holder was left without its lock file";
  EXPECT_EQ(wins, ROUNDS);
}

// Closing gives what is queued its moment to go out (a stuck serial line's rest is dropped, which a
// pty, whose bytes never wait, cannot show): the last command sent before the close arrives.
TEST_F(SerialPortTest, CloseLetsTheLastCommandOut) {
  SerialPort port(lock_dir);
  ASSERT_TRUE(port.open(pty.path).ok());
  for (char c : std::string("RX;")) ASSERT_EQ(port.write_byte(c, 50), WriteResult::WRITTEN);
  const auto start = std::chrono::steady_clock::now();
  port.close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
  std::string got;
  char buf[16];
  pollfd p{pty.master, POLLIN, 0};
  while (got.size() < 3 && poll(&p, 1, 1000) == 1) {
    const ssize_t n = read(pty.master, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, "RX;");
}

TEST_F(SerialPortTest, FailedOpenExplainsItselfAndLeavesNoLock) {
  struct Case {
    std::string path;
    SerialCondition condition;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"/dev/hf-no-such-tty", SerialCondition::OPEN_FAILED,
       "COM1 /dev/hf-no-such-tty: No such file or directory - see hfpanel --list-ports"},
      {"/dev/null", SerialCondition::NOT_SERIAL,
       "COM1 /dev/null: is not a serial device - see hfpanel --list-ports"},
      // The pointer is left out where it would not fit on the 80-column row.
      {"/dev/serial/by-id/usb-hf-no-such-adapter-if00-port0", SerialCondition::OPEN_FAILED,
       "COM1 /dev/serial/by-id/usb-hf-no-such-adapter-if00-port0: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SerialPort port(lock_dir);
    const SerialStatus status = port.open(c.path);
    EXPECT_EQ(status.condition, c.condition);
    EXPECT_EQ(serial_port_message("COM1", c.path, status), c.message);
    EXPECT_FALSE(port.is_open());
    EXPECT_TRUE(fs::is_empty(lock_dir));
  }
}

TEST(SerialStatusText, PermissionFaultsCarryTheGroupHint) {
  struct Case {
    SerialStatus status;
    const char* text;
  };
  const Case cases[] = {
      {{SerialCondition::OPEN_FAILED, EACCES}, "Permission denied (is the user in group dialout?)"},
      {{SerialCondition::OPEN_FAILED, EPERM},
       "Operation not permitted (is the user in group dialout?)"},
      {{SerialCondition::OPEN_FAILED, EIO}, "Input/output error"},
      {{SerialCondition::SETTINGS, EINVAL}, "refused the line settings: Invalid argument"},
      {{SerialCondition::LOST, 0}, "device lost, retrying"},
  };
  for (const Case& c : cases) EXPECT_EQ(serial_status_text(c.status), c.text);
}

// A device that takes no more bytes costs the writer a bounded wait, and a dead one no wait.
TEST_F(SerialPortTest, WriteGivesUpOnAFullQueueAndFailsOnAHungUpDevice) {
  SerialPort port(lock_dir);
  ASSERT_TRUE(port.open(pty.path).ok());
  const std::vector<uint8_t> block(4096, 'x');
  // The pty moves bytes on to the master's side behind the writer's back: fill until it stays full.
  pollfd room{port.fd(), POLLOUT, 0};
  do {
    while (write(port.fd(), block.data(), block.size()) > 0) {
    }
    ASSERT_EQ(errno, EAGAIN);
  } while (poll(&room, 1, 20) > 0);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(port.write_byte('y', 50), WriteResult::DROPPED);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(45));
  EXPECT_LT(waited, std::chrono::milliseconds(500));
  // A device that took nothing in that time is not waited for again, byte after byte (a command
  // burst would otherwise hold the main loop for seconds), until it takes a byte again.
  const auto again = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) EXPECT_EQ(port.write_byte('z', 50), WriteResult::DROPPED);
  EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(40));
  char drained[4096];
  while (read(pty.master, drained, sizeof drained) > 0 && poll(&room, 1, 0) == 0) {
  }
  EXPECT_EQ(port.write_byte('w', 50), WriteResult::WRITTEN);

  close(pty.master);
  pty.master = -1;
  EXPECT_EQ(port.write_byte('y', 50), WriteResult::FAILED);
}

// Each line option as the device sees it: speed both ways, stop bits and the handshake, with the
// rest of the raw 8-bit line unchanged.
TEST_F(SerialPortTest, EachLineOptionReachesTheDevice) {
  struct Case {
    uint32_t baud;
    uint8_t stop_bits;
    bool rtscts;
    speed_t speed;
  };
  const Case cases[] = {
      {1200, 1, false, B1200},   {2400, 1, false, B2400},    {4800, 2, false, B4800},
      {9600, 1, true, B9600},    {19200, 2, true, B19200},   {38400, 1, false, B38400},
      {57600, 1, false, B57600}, {115200, 2, true, B115200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.baud);
    LineSettings settings;
    settings.baud = c.baud;
    settings.stop_bits = c.stop_bits;
    settings.rtscts = c.rtscts;
    SerialPort port(lock_dir, settings);
    ASSERT_TRUE(port.open(pty.path).ok());
    termios line{};
    ASSERT_EQ(tcgetattr(pty.slave, &line), 0);
    EXPECT_EQ(cfgetispeed(&line), c.speed);
    EXPECT_EQ(cfgetospeed(&line), c.speed);
    const tcflag_t want =
        CS8 | CLOCAL | CREAD | (c.stop_bits == 2 ? CSTOPB : 0) | (c.rtscts ? CRTSCTS : 0);
    EXPECT_EQ(line.c_cflag & (CSIZE | PARENB | CSTOPB | CRTSCTS | CLOCAL | CREAD), want);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF | IXANY), 0u);
    EXPECT_EQ(line.c_lflag & (ICANON | ECHO | ISIG), 0u);
  }
}

// Records what is done to the modem lines, and whether the line settings were already in place
// at that moment (speed 1200 is what the tests ask for, and a fresh pty never has).
class RecordingModemLines final : public ModemLines {
 public:
  struct Call {
    bool raise;
    int lines;
    bool after_settings;
  };
  int raise(int fd, int lines) override { return record(fd, true, lines); }
  int lower(int fd, int lines) override { return record(fd, false, lines); }

  std::vector<Call> calls;
  int lower_error = 0;

 private:
  int record(int fd, bool up, int lines) {
    termios now{};
    const bool set = tcgetattr(fd, &now) == 0 && cfgetospeed(&now) == B1200;
    calls.push_back({up, lines, set});
    return up ? 0 : lower_error;
  }
};

std::string describe(const std::vector<RecordingModemLines::Call>& calls) {
  std::string text;
  for (const RecordingModemLines::Call& call : calls) {
    text += call.raise ? "raise" : "lower";
    if (call.lines & TIOCM_DTR) text += " DTR";
    if (call.lines & TIOCM_RTS) text += " RTS";
    text += call.after_settings ? " (set); " : " (at open); ";
  }
  return text;
}

// A line told off is lowered the moment the device is open, before the driver can be made to
// raise it again by the new speed, and once more afterwards; it is never raised, on a reconnect
// neither. Lines told on are raised once the line is set.
TEST_F(SerialPortTest, ModemLinesTakeTheStateTheyWereToldAndAnOffLineIsNeverRaised) {
  struct Case {
    bool dtr;
    bool rts;
    const char* calls;
  };
  const Case cases[] = {
      {true, true, "raise DTR RTS (set); "},
      {false, true, "lower DTR (at open); lower DTR (set); raise RTS (set); "},
      {true, false, "lower RTS (at open); lower RTS (set); raise DTR (set); "},
      {false, false, "lower DTR RTS (at open); lower DTR RTS (set); "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("dtr ") + (c.dtr ? "on" : "off") + ", rts " + (c.rts ? "on" : "off"));
    LineSettings settings;
    settings.baud = 1200;
    settings.dtr = c.dtr;
    settings.rts = c.rts;
    RecordingModemLines lines;
    SerialPort port(lock_dir, settings, &lines);
    for (int round = 0; round < 2; ++round) {  // the second open is a reconnect
      lines.calls.clear();
      ASSERT_TRUE(port.open(pty.path).ok());
      EXPECT_EQ(describe(lines.calls), c.calls);
      port.close();
    }
    EXPECT_EQ(describe(lines.calls), c.calls) << "close touches no line";
  }
}

// A device that will not lower a line told off is refused (that line may key the transmitter);
// one without modem lines at all, like a pty, has nothing to lower.
TEST_F(SerialPortTest, ALineThatCannotBeLoweredRefusesTheDevice) {
  LineSettings settings;
  settings.dtr = false;
  RecordingModemLines lines;
  lines.lower_error = EIO;
  SerialPort port(lock_dir, settings, &lines);
  const SerialStatus status = port.open(pty.path);
  EXPECT_EQ(status.condition, SerialCondition::SETTINGS);
  EXPECT_EQ(status.error, EIO);
  EXPECT_FALSE(port.is_open());
  EXPECT_FALSE(fs::exists(lock_file()));

  lines.lower_error = ENOTTY;
  EXPECT_TRUE(port.open(pty.path).ok());
  SerialPort real(lock_dir / "other", settings);
  port.close();
  EXPECT_TRUE(real.open(pty.path).ok()) << "a pty refuses the modem ioctls with ENOTTY";
}

// A held lock file goes once, whoever lets go first: the holder, another thread that gives up on
// a holder stuck in a call, or a crash handler. A late release after that leaves alone the lock
// another program has made since under the same name; every held file goes at a crash.
TEST_F(SerialPortTest, HeldLockFileIsRemovedOnceWhoeverReleasesItFirst) {
  const fs::path file = lock_dir / "LCK..radio";
  const fs::path other = lock_dir / "LCK..other";
  ASSERT_EQ(take_lock(lock_dir, file), LockResult::LOCKED);
  const HeldLockId id = hold_lock(file);
  ASSERT_NE(id, NO_HELD_LOCK);
  release_lock(id);  // the thread that gives up on the holder
  EXPECT_FALSE(fs::exists(file));
  std::ofstream(file) << pid_line(1);  // another program's lock now
  release_lock(id);                    // the holder, back from its call
  release_held_locks();
  EXPECT_EQ(read_file(file), pid_line(1));

  ASSERT_EQ(take_lock(lock_dir, file), LockResult::BUSY);
  fs::remove(file);
  std::vector<HeldLockId> ids;
  for (const fs::path& f : {file, other}) {
    ASSERT_EQ(take_lock(lock_dir, f), LockResult::LOCKED);
    ids.push_back(hold_lock(f));
  }
  EXPECT_NE(ids[0], ids[1]);
  release_held_locks();  // a crash
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(other));
  // The places are free again, and an id from before names none of them.
  ASSERT_EQ(take_lock(lock_dir, file), LockResult::LOCKED);
  const HeldLockId again = hold_lock(file);
  for (HeldLockId old : ids) release_lock(old);
  EXPECT_TRUE(fs::exists(file));
  release_lock(again);
  EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace hf
