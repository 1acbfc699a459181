// The ncurses terminal and the pre-panel console driven for real on a pty: keys written into the
// master come out as PC key bytes, the renderer sends only what changed, the small-terminal
// notice, the cursor, the normal screen kept, and the terminal modes given back.
#include "platform/curses_terminal.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/screen.h"
#include "clock/utc_clock.h"
#include "console/panel_image.h"
#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/posix_console.h"

namespace hf {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// A pty pair; the test plays the terminal on the master side.
class Pty {
 public:
  explicit Pty(int cols = 80, int rows = 25) {
    winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) master_ = slave_ = -1;
  }
  ~Pty() {
    close(master_);
    close(slave_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  bool ok() const { return master_ >= 0; }

  void type(const std::string& bytes) const {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Everything the program wrote, read until the line has been quiet for quiet_ms.
  std::string drain(int quiet_ms = 100) const {
    std::string out;
    char buf[4096];
    for (;;) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, quiet_ms) <= 0) return out;
      const ssize_t n = read(master_, buf, sizeof buf);
      if (n <= 0) return out;
      out.append(buf, static_cast<size_t>(n));
    }
  }

  // The size change a terminal makes: the new size, and the signal its program gets (none where
  // the terminal is not the program's controlling one).
  void resize(int cols, int rows, bool signal = true) const {
    winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
    if (signal) raise(SIGWINCH);
  }

 private:
  int master_ = -1;
  int slave_ = -1;
};

std::unique_ptr<CursesTerminal> open_on(const Pty& pty, const char* term) {
  std::string error;
  auto t = CursesTerminal::open(pty.slave(), pty.slave(), term, error);
  EXPECT_NE(t, nullptr) << error;
  return t;
}

// Polls key_waiting until `count` PC bytes came or the timeout passed, then takes what else is
// already queued, so extra bytes show up as a mismatch.
Bytes read_keys(CursesTerminal& t, size_t count, int timeout_ms = 3000) {
  Bytes got;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  while (got.size() < count && Clock::now() < deadline) {
    if (t.key_waiting()) {
      got.push_back(t.read_key_byte());
      continue;
    }
    pollfd p{t.input_fd(), POLLIN, 0};
    poll(&p, 1, 20);
  }
  while (t.key_waiting()) got.push_back(t.read_key_byte());
  return got;
}

class CursesTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pty.ok());
    ASSERT_NE(std::setlocale(LC_ALL, "C.UTF-8"), nullptr);
  }
  Pty pty;
};

struct KeyCase {
  const char* name;
  std::string sent;
  Bytes expected;
};

void expect_keys(const char* term, const std::vector<KeyCase>& cases) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  auto t = open_on(pty, term);
  ASSERT_NE(t, nullptr);
  Screen s;
  paint_template(s);
  t->present(s);
  pty.drain();
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(term) + ": " + c.name);
    pty.type(c.sent);
    EXPECT_EQ(read_keys(*t, c.expected.size()), c.expected);
  }
  EXPECT_EQ(pty.drain(), "") << "reading keys must not write to the terminal";
}

const char* tmux_type() {
  static const char* name = [] {
    Pty pty;
    std::string error;
    return CursesTerminal::open(pty.slave(), pty.slave(), "tmux-256color", error) != nullptr
               ? "tmux-256color"
               : "screen-256color";
  }();
  return name;
}

TEST_F(CursesTerminalTest, XtermKeysBecomePcKeyBytes) {
  expect_keys("xterm-256color", {
                                    {"letter", "a", {'a'}},
                                    {"capital", "Q", {'Q'}},
                                    {"Enter", "\r", {0x0D}},
                                    {"line feed", "\n", {0x0D}},
                                    {"Backspace DEL", "\x7f", {0x08}},
                                    {"Backspace BS", "\x08", {0x08}},
                                    {"F1", "\x1bOP", {0, 59}},
                                    {"F2", "\x1bOQ", {0, 60}},
                                    {"F3", "\x1bOR", {0, 61}},
                                    {"F4", "\x1bOS", {0, 62}},
                                    {"F4 vt220 form", "\x1b[14~", {0, 62}},
                                    {"F5", "\x1b[15~", {0, 63}},
                                    {"F6", "\x1b[17~", {0, 64}},
                                    {"F7", "\x1b[18~", {0, 65}},
                                    {"F8", "\x1b[19~", {0, 66}},
                                    {"F9", "\x1b[20~", {0, 67}},
                                    {"F10", "\x1b[21~", {0, 68}},
                                    {"F11", "\x1b[23~", {0, 133}},
                                    {"F12", "\x1b[24~", {0, 134}},
                                    {"Up", "\x1bOA", {0, 72}},
                                    {"Up normal cursor mode", "\x1b[A", {0, 72}},
                                    {"Down", "\x1bOB", {0, 80}},
                                    {"Left", "\x1bOD", {0, 75}},
                                    {"Right", "\x1bOC", {0, 77}},
                                    {"Home", "\x1bOH", {0, 71}},
                                    {"End", "\x1bOF", {0, 79}},
                                    {"PgUp", "\x1b[5~", {0, 73}},
                                    {"PgDn", "\x1b[6~", {0, 81}},
                                    {"Insert", "\x1b[2~", {0, 82}},
                                    {"Delete", "\x1b[3~", {0, 83}},
                                    {"Alt+F1", "\x1b[1;3P", {0, 104}},
                                    {"Alt+F7", "\x1b[18;3~", {0, 110}},
                                    {"Alt+F10", "\x1b[21;3~", {0, 113}},
                                    {"Escape then F7", "\x1b\x1b[18~", {0, 110}},
                                    {"Escape then F1", "\x1b\x1bOP", {0, 104}},
                                    {"Alt+x, Escape form", "\x1bx", {0, 45}},
                                    {"Alt+t is no T", "\x1bt", {0, 20}},
                                    {"Esc 0 is F10",
                                     "\x1b"
                                     "0",
                                     {0, 68}},
                                    {"Escape then Up is Alt+Up", "\x1b\x1bOA", {0, 152}},
                                    {"Ctrl-S and Ctrl-Q are keys", "\x13\x11", {0x13, 0x11}},
                                    {"lone Escape after the hold", "\x1b", {0x1B}},
                                    {"key without PC code dropped", "\x1b[1;5Az", {'z'}},
                                    {"keys typed ahead", "m\x1bOPb", {'m', 0, 59, 'b'}},
                                });
}

TEST_F(CursesTerminalTest, LinuxConsoleKeys) {
  expect_keys("linux", {
                           {"F1", "\x1b[[A", {0, 59}},
                           {"F5", "\x1b[[E", {0, 63}},
                           {"F7", "\x1b[18~", {0, 65}},
                           {"Up", "\x1b[A", {0, 72}},
                           {"Home", "\x1b[1~", {0, 71}},
                           {"End", "\x1b[4~", {0, 79}},
                           {"Delete", "\x1b[3~", {0, 83}},
                           {"Alt+F7 modifier form", "\x1b[18;3~", {0, 110}},
                           {"Escape then F7", "\x1b\x1b[18~", {0, 110}},
                       });
}

TEST_F(CursesTerminalTest, TmuxKeys) {
  expect_keys(tmux_type(), {
                               {"F1", "\x1bOP", {0, 59}},
                               {"F7", "\x1b[18~", {0, 65}},
                               {"Home", "\x1b[1~", {0, 71}},
                               {"End", "\x1b[4~", {0, 79}},
                               {"Down", "\x1bOB", {0, 80}},
                               {"Alt+F7", "\x1b[18;3~", {0, 110}},
                               {"Escape then F7", "\x1b\x1b[18~", {0, 110}},
                           });
}

// The keys as the main loop takes them, on a turn clock of the test's own: each turn the wait
// finds the terminal's input ready, and every key byte waiting is taken at the turn's time.
struct KeyTurns {
  KeyTurns(const Pty& pty, CursesTerminal& t) : pty(pty), t(t) {
    t.set_key_clock([this] { return now; });
  }
  // Types bytes and waits (polling) until the terminal's side can read them.
  void type(const std::string& bytes) const {
    pty.type(bytes);
    pollfd p{t.input_fd(), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 3000), 1);
  }
  Bytes turn(int64_t at) {
    now = at;
    t.input_seen(true);
    Bytes got;
    while (t.key_waiting()) got.push_back(t.read_key_byte());
    return got;
  }
  const Pty& pty;
  CursesTerminal& t;
  int64_t now = 0;
};

// On the turn clock, exactly: a lone Escape is held KEY_SEQUENCE_WAIT_MS from the turn that read
// it, and the wait may last no longer; an operator's Escape, then F7 a moment later (a desktop
// that takes Alt+F7 for itself), is Alt+F7; F7 over a slow link, its bytes 300 ms apart, is still
// F7; the rest of F1 that comes after the wait is not taken as letters.
TEST_F(CursesTerminalTest, EscapeAndSequenceTimingOnTheTurnClock) {
  auto t = open_on(pty, "xterm-256color");
  ASSERT_NE(t, nullptr);
  KeyTurns keys(pty, *t);
  EXPECT_EQ(t->ms_until_held_key(), -1);

  keys.type("\x1b");
  EXPECT_EQ(keys.turn(1'000), Bytes{});
  EXPECT_EQ(t->ms_until_held_key(), KEY_SEQUENCE_WAIT_MS);
  EXPECT_EQ(keys.turn(1'000 + KEY_SEQUENCE_WAIT_MS - 1), Bytes{});
  EXPECT_EQ(t->ms_until_held_key(), 1);
  EXPECT_EQ(keys.turn(1'000 + KEY_SEQUENCE_WAIT_MS), Bytes{0x1b}) << "a lone Escape, at its time";
  EXPECT_EQ(t->ms_until_held_key(), -1);

  keys.type("\x1b");
  EXPECT_EQ(keys.turn(5'000), Bytes{});
  keys.type("\x1b[18~");
  EXPECT_EQ(keys.turn(5'150), (Bytes{0, 110})) << "Escape, then F7: Alt+F7";

  int64_t at = 10'000;
  for (const char* part : {"\x1b", "[", "1", "8"}) {
    keys.type(part);
    EXPECT_EQ(keys.turn(at), Bytes{}) << part;
    EXPECT_EQ(t->ms_until_held_key(), KEY_SEQUENCE_WAIT_MS) << "held from its last byte";
    at += 300;
  }
  keys.type("~");
  EXPECT_EQ(keys.turn(at), (Bytes{0, 65})) << "F7, 300 ms a byte";

  keys.type("\x1bO");
  EXPECT_EQ(keys.turn(20'000), Bytes{});
  EXPECT_EQ(keys.turn(20'000 + KEY_SEQUENCE_WAIT_MS), Bytes{}) << "a broken sequence is no key";
  keys.type("P");
  EXPECT_EQ(keys.turn(20'000 + KEY_SEQUENCE_WAIT_MS + 200), Bytes{}) << "its tail is dropped";
  keys.type("z");
  EXPECT_EQ(keys.turn(20'000 + KEY_SEQUENCE_WAIT_MS + 250), Bytes{'z'});
}

// After a wait that found nothing, a pass does not read the terminal; a key typed meanwhile is
// read on the next turn, at its time.
TEST_F(CursesTerminalTest, InputFoundEmptyIsReadAgainOnTheNextTurn) {
  auto t = open_on(pty, "xterm-256color");
  ASSERT_NE(t, nullptr);
  KeyTurns keys(pty, *t);
  keys.now = 1'000;
  t->input_seen(false);
  EXPECT_FALSE(t->key_waiting());
  keys.type("a");
  EXPECT_FALSE(t->key_waiting()) << "read again within the same turn";
  keys.now = 1'001;
  EXPECT_TRUE(t->key_waiting());
  EXPECT_EQ(t->read_key_byte(), 'a');
}

Screen clock_screen() {
  Screen s;
  paint_template(s);
  set_cursor_mode(s, 0);
  put_text(s, 2, 15, "Tue Jan 02 02:00:00 1990", ATTR_NORMAL);
  return s;
}

TEST_F(CursesTerminalTest, SendsOnlyWhatChanged) {
  auto t = open_on(pty, "xterm-256color");
  ASSERT_NE(t, nullptr);
  pty.drain();
  Screen s = clock_screen();
  t->present(s);
  const std::string full = pty.drain();
  EXPECT_NE(full.find("VFO A"), std::string::npos);
  EXPECT_NE(full.find("┌──┤"), std::string::npos) << "box pieces as Unicode";
  EXPECT_NE(full.find("Tue Jan 02 02:00:00 1990"), std::string::npos);

  t->present(s);
  EXPECT_EQ(pty.drain(), "") << "an unchanged screen costs nothing";

  put_text(s, 2, 15, "Wed Feb 03 03:01:01 1990", ATTR_NORMAL);  // 8 cells differ
  t->present(s);
  const std::string tick = pty.drain();
  EXPECT_NE(tick.find("Wed Feb 03 03:01:01"), std::string::npos);
  EXPECT_LT(tick.size(), 60u);

  put_text(s, 5, 1, "\x18", 0x8C);  // one cell: the arrow, blinking bright red
  t->present(s);
  const std::string one = pty.drain();
  EXPECT_NE(one.find("↑"), std::string::npos);
  EXPECT_LT(one.size(), 64u);
  t->present(s);
  EXPECT_EQ(pty.drain(), "");
  std::printf("bytes sent: full paint %zu, 8-cell clock tick %zu, one cell %zu, unchanged 0\n",
              full.size(), tick.size(), one.size());
}

TEST_F(CursesTerminalTest, CursorShapes) {
  auto t = open_on(pty, "xterm-256color");
  ASSERT_NE(t, nullptr);
  Screen s = clock_screen();
  t->present(s);
  pty.drain();
  struct Step {
    const char* name;
    CursorShape shape;
    std::string expected;
  };
  const Step steps[] = {
      {"underline prompt cursor", CursorShape::underline, "\x1b[3 q"},
      {"hidden", CursorShape::hidden, "\x1b[?25l"},
      {"block", CursorShape::visible_block, "\x1b[1 q"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    s.cursor = step.shape;
    s.cursor_col = 24;
    s.cursor_row = 23;
    t->present(s);
    const std::string out = pty.drain();
    EXPECT_NE(out.find(step.expected), std::string::npos);
    t->present(s);
    EXPECT_EQ(pty.drain(), "");
  }
  s.cursor_col = 30;  // a move alone is sent as well
  t->present(s);
  EXPECT_NE(pty.drain(), "");
}

TEST_F(CursesTerminalTest, SmallTerminalShowsNoticeUntilBigEnough) {
  auto t = open_on(pty, "xterm-256color");
  ASSERT_NE(t, nullptr);
  Screen s = clock_screen();
  t->present(s);
  pty.drain();

  pty.resize(60, 20);
  EXPECT_FALSE(t->key_waiting()) << "a resize is no key";
  t->present(s);
  const std::string notice = pty.drain();
  EXPECT_NE(notice.find("hfpanel needs an 80x24 terminal, this one is 60x20"), std::string::npos);
  EXPECT_EQ(notice.find("VFO A"), std::string::npos);
  put_text(s, 2, 15, "Wed", ATTR_NORMAL);
  t->present(s);
  EXPECT_EQ(pty.drain(), "") << "nothing of the panel while too small";

  pty.resize(80, 25);
  EXPECT_FALSE(t->key_waiting());
  t->present(s);
  const std::string repaint = pty.drain();
  EXPECT_NE(repaint.find("VFO A"), std::string::npos) << "the whole panel again";
  EXPECT_NE(repaint.find("Wed Jan 02"), std::string::npos) << "with what changed meanwhile";
}

// No SIGWINCH tells a program of a terminal that is not its controlling one: its size is asked at
// every present.
TEST_F(CursesTerminalTest, TerminalNotControllingIsSizedWithoutTheSignal) {
  auto t = open_on(pty, "xterm-256color");
  ASSERT_NE(t, nullptr);
  Screen s = clock_screen();
  t->present(s);
  pty.drain();
  pty.resize(60, 20, false);
  t->present(s);
  EXPECT_NE(pty.drain().find("this one is 60x20"), std::string::npos);
  pty.resize(80, 25, false);
  t->present(s);
  EXPECT_NE(pty.drain().find("VFO A"), std::string::npos);
}

// On the controlling terminal the size is asked when SIGWINCH came (or after a suspension), not at
// every present. Run in a child process of its own session, with the pty as its terminal; the
// child marks each step on the terminal, the test reads it all from the master.
TEST_F(CursesTerminalTest, ControllingTerminalIsSizedOnTheSignal) {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = pty.slave();
    if (setsid() < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) _exit(2);
    std::string error;
    auto t = CursesTerminal::open(fd, fd, "xterm-256color", error);
    if (!t) _exit(3);
    Screen s = clock_screen();
    auto mark = [fd](const char* m) { [[maybe_unused]] ssize_t n = write(fd, m, strlen(m)); };
    auto set_size = [fd](int cols, int rows) {
      winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
      ioctl(fd, TIOCSWINSZ, &ws);
    };
    t->present(s);
    sigset_t winch;
    sigemptyset(&winch);
    sigaddset(&winch, SIGWINCH);
    sigprocmask(SIG_BLOCK, &winch, nullptr);
    set_size(60, 20);  // its signal is held back
    mark("<held>");
    t->present(s);
    mark("<told>");
    sigprocmask(SIG_UNBLOCK, &winch, nullptr);
    t->present(s);
    mark("<back>");
    set_size(80, 25);
    t->present(s);
    sigprocmask(SIG_BLOCK, &winch, nullptr);
    set_size(70, 25);
    t->suspend();
    t->resume();
    mark("<resumed>");
    t->present(s);
    mark("<end>");
    t.reset();
    _exit(0);
  }
  ASSERT_GT(child, 0);
  std::string out;
  std::thread reader([&] {
    char buf[4096];
    for (;;) {
      pollfd p{pty.master(), POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) return;
      const ssize_t n = read(pty.master(), buf, sizeof buf);
      if (n <= 0) return;
      out.append(buf, static_cast<size_t>(n));
      if (out.find("<end>") != std::string::npos) return;
    }
  });
  int status = 0;
  waitpid(child, &status, 0);
  reader.join();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  ASSERT_NE(out.find("<end>"), std::string::npos);
  auto part = [&out](const char* from, const char* to) {
    const size_t a = out.find(from);
    const size_t b = out.find(to);
    return a == std::string::npos || b == std::string::npos || b < a ? std::string("<missing>")
                                                                     : out.substr(a, b - a);
  };
  EXPECT_EQ(part("<held>", "<told>").find("needs an 80x24"), std::string::npos)
      << "the size is not asked while no signal came";
  EXPECT_NE(part("<told>", "<back>").find("this one is 60x20"), std::string::npos);
  EXPECT_NE(part("<back>", "<resumed>").find("VFO A"), std::string::npos);
  EXPECT_NE(part("<resumed>", "<end>").find("this one is 70x25"), std::string::npos)
      << "after a suspension the size is asked again";
}

TEST_F(CursesTerminalTest, StaysOnTheNormalScreen) {
  std::string error;
  auto t = CursesTerminal::open(pty.slave(), pty.slave(), "xterm-256color", error);
  ASSERT_NE(t, nullptr) << error;
  Screen s = clock_screen();
  t->present(s);
  t->restore();
  const std::string all = pty.drain();
  EXPECT_EQ(all.find("\x1b[?1049"), std::string::npos) << "never the alternate screen";
  EXPECT_EQ(all.find("\x1b[?47"), std::string::npos);
  EXPECT_NE(all.find("VFO A"), std::string::npos);
}

TEST_F(CursesTerminalTest, RestoreGivesTheTerminalBack) {
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  before.c_iflag |= IXON | IXOFF;  // flow control on, as most terminals start
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &before), 0);
  auto t = open_on(pty, "xterm-256color");
  ASSERT_NE(t, nullptr);
  Screen s = clock_screen();
  place_prompt_cursor(s, 24, 23);
  t->present(s);
  set_cursor_mode(s, 0);
  t->present(s);
  termios during{};
  tcgetattr(pty.slave(), &during);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
  EXPECT_NE(during.c_lflag & ISIG, 0u) << "Ctrl-C must still raise SIGINT";
  EXPECT_EQ(during.c_iflag & (IXON | IXOFF), 0u) << "Ctrl-S must not stop the output";
  pty.drain();

  t->restore();
  const std::string out = pty.drain();
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos) << "the hidden cursor shown again";
  EXPECT_NE(out.find("\x1b[2 q"), std::string::npos) << "the terminal's own cursor shape";
  termios after{};
  tcgetattr(pty.slave(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  EXPECT_EQ(after.c_iflag, before.c_iflag);

  t->restore();
  t->present(s);
  EXPECT_EQ(pty.drain(), "") << "a second restore, or drawing after it, sends nothing";
}

// A suspension lends the terminal out as it was found and takes it over again with a repaint.
TEST_F(CursesTerminalTest, SuspendAndResume) {
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  auto t = open_on(pty, "xterm-256color");
  ASSERT_NE(t, nullptr);
  Screen s = clock_screen();
  t->present(s);
  pty.drain();
  t->suspend();
  termios lent{};
  tcgetattr(pty.slave(), &lent);
  EXPECT_EQ(lent.c_lflag, before.c_lflag);
  EXPECT_EQ(lent.c_iflag, before.c_iflag);
  const std::string out = pty.drain();
  EXPECT_NE(out.find("\x1b[25;1H"), std::string::npos) << "the shell goes on below the panel";
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  t->resume();
  termios again{};
  tcgetattr(pty.slave(), &again);
  EXPECT_EQ(again.c_lflag & (ICANON | ECHO), 0u);
  t->present(s);
  EXPECT_NE(pty.drain().find("Band Select"), std::string::npos) << "the whole panel again";
}

TEST_F(CursesTerminalTest, EmergencyRestorePutsModesBack) {
  termios before{};
  ASSERT_EQ(tcgetattr(pty.slave(), &before), 0);
  auto t = open_on(pty, "xterm-256color");
  ASSERT_NE(t, nullptr);
  t->present(clock_screen());
  pty.drain();
  CursesTerminal::emergency_restore();
  termios after{};
  tcgetattr(pty.slave(), &after);
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  const std::string out = pty.drain();
  EXPECT_NE(out.find("\x1b[?25h"), std::string::npos);
  EXPECT_NE(out.find("\x1b[m"), std::string::npos) << "attributes reset";
}

// Bracketed paste is on while the panel has the terminal, and off whenever it gives it back: at
// the end, for a suspension, and in the crash handler's bytes. A terminal without the mode gets
// neither sequence.
TEST_F(CursesTerminalTest, BracketedPasteOnlyWhileThePanelHasTheTerminal) {
  const std::string on = "\x1b[?2004h";
  const std::string off = "\x1b[?2004l";
  auto t = open_on(pty, "xterm-256color");
  ASSERT_NE(t, nullptr);
  t->present(clock_screen());
  EXPECT_NE(pty.drain().find(on), std::string::npos);
  t->suspend();
  EXPECT_NE(pty.drain().find(off), std::string::npos) << "suspended";
  t->resume();
  EXPECT_NE(pty.drain().find(on), std::string::npos) << "resumed";
  CursesTerminal::emergency_restore();
  EXPECT_NE(pty.drain().find(off), std::string::npos) << "crash handler";
  t->restore();
  EXPECT_NE(pty.drain().find(off), std::string::npos) << "the end";

  Pty linux_pty;
  auto plain = open_on(linux_pty, "linux");
  ASSERT_NE(plain, nullptr);
  plain->present(clock_screen());
  plain->restore();
  EXPECT_EQ(linux_pty.drain().find("\x1b[?2004"), std::string::npos);
}

// What the terminal marks as pasted, and a burst too fast to be typed, come as pastes between
// the keys, never as key bytes.
TEST_F(CursesTerminalTest, PastesComeBetweenTheKeys) {
  auto t = open_on(pty, "xterm-256color");
  ASSERT_NE(t, nullptr);
  t->present(clock_screen());
  pty.drain();
  const std::string burst(60, 't');
  pty.type("a\x1b[200~tT\r\x1b[21~\x1b[201~b");
  EXPECT_EQ(read_keys(*t, 1), Bytes{'a'});
  EXPECT_FALSE(t->key_waiting());
  EXPECT_TRUE(t->paste_waiting());
  EXPECT_EQ(t->take_paste(), "tT\r\x1b[21~");
  EXPECT_EQ(read_keys(*t, 1), Bytes{'b'});
  EXPECT_FALSE(t->paste_waiting());

  pty.type(burst);
  const auto deadline = Clock::now() + std::chrono::seconds(3);
  while (!t->paste_waiting() && Clock::now() < deadline) {
    EXPECT_FALSE(t->key_waiting());
    pollfd p{t->input_fd(), POLLIN, 0};
    poll(&p, 1, std::max(1, t->ms_until_held_key()));
  }
  EXPECT_EQ(t->take_paste(), burst);
  EXPECT_FALSE(t->key_waiting());
}

// Without a UTF-8 locale the box pieces come from the terminal's line-drawing set.
TEST_F(CursesTerminalTest, LineDrawingWithoutUtf8) {
  setenv("LC_ALL", "C", 1);
  std::setlocale(LC_ALL, "C");
  auto t = open_on(pty, "xterm-256color");
  unsetenv("LC_ALL");
  ASSERT_NE(t, nullptr);
  pty.drain();
  Screen s = clock_screen();
  put_text(s, 5, 1, "\x18", ATTR_NORMAL);
  t->present(s);
  const std::string out = pty.drain();
  EXPECT_NE(out.find("\x1b(0"), std::string::npos) << "line-drawing set selected";
  EXPECT_NE(out.find("VFO A"), std::string::npos);
  EXPECT_NE(out.find('^'), std::string::npos) << "the arrow";
  for (unsigned char c : out) ASSERT_LT(c, 0x80) << "no UTF-8 bytes";
}

// What the terminal writes, one message per write(): it writes into one end of a SOCK_SEQPACKET
// pair, which keeps the bounds of every write.
class WriteRecorder {
 public:
  WriteRecorder() {
    if (socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds_) != 0) fds_[0] = fds_[1] = -1;
  }
  ~WriteRecorder() {
    close(fds_[0]);
    close(fds_[1]);
  }
  WriteRecorder(const WriteRecorder&) = delete;
  WriteRecorder& operator=(const WriteRecorder&) = delete;
  int fd() const { return fds_[0]; }
  std::vector<std::string> writes() const {
    std::vector<std::string> got;
    static char buf[1 << 17];
    for (;;) {
      const ssize_t n = recv(fds_[1], buf, sizeof buf, MSG_DONTWAIT);
      if (n <= 0) return got;
      got.emplace_back(buf, static_cast<size_t>(n));
    }
  }

 private:
  int fds_[2] = {-1, -1};
};

std::unique_ptr<CursesTerminal> open_recorded(const Pty& pty, const WriteRecorder& w) {
  std::string error;
  auto t = CursesTerminal::open(pty.slave(), w.fd(), "xterm-256color", error);
  EXPECT_NE(t, nullptr) << error;
  w.writes();  // what open() sent
  return t;
}

TEST_F(CursesTerminalTest, EachUpdateIsOneWrite) {
  WriteRecorder w;
  auto t = open_recorded(pty, w);
  ASSERT_NE(t, nullptr);
  struct Step {
    const char* name;
    void (*change)(Screen&);
    size_t writes;
  };
  const Step steps[] = {
      {"the whole panel", [](Screen&) {}, 1},
      {"nothing changed", [](Screen&) {}, 0},
      {"a clock tick", [](Screen& s) { put_text(s, 2, 15, "Tue Jan 02 02:00:01 1990", 15); }, 1},
      {"a cell on every row",
       [](Screen& s) {
         for (int16_t row = 0; row < SCREEN_ROWS; ++row) put_text(s, 79, row, "*", 0x1E);
       },
       1},
      {"a prompt and its cursor",
       [](Screen& s) {
         put_text(s, 0, 23, "VFO A: What Frequency? ", ATTR_NORMAL);
         place_prompt_cursor(s, 24, 23);
       },
       1},
      {"the cursor alone", [](Screen& s) { s.cursor_col = 25; }, 1},
      {"the cursor hidden", [](Screen& s) { set_cursor_mode(s, 0); }, 1},
  };
  Screen s = clock_screen();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change(s);
    t->present(s);
    const std::vector<std::string> writes = w.writes();
    EXPECT_EQ(writes.size(), step.writes);
    if (step.name == steps[0].name && !writes.empty()) {
      EXPECT_NE(writes[0].find("VFO A"), std::string::npos);
      EXPECT_NE(writes[0].find("Band Select"), std::string::npos) << "the last rows in it too";
    }
  }
}

// The terminal types operators have, with and without colour and line drawing: the whole panel in
// one write, then nothing for an unchanged screen, one write for a change.
TEST_F(CursesTerminalTest, CommonTerminalTypes) {
  for (const char* type : {"linux", "vt100", "vt220", "xterm", "screen", "rxvt-unicode", "ansi"}) {
    SCOPED_TRACE(type);
    Pty own;
    WriteRecorder w;
    std::string error;
    auto t = CursesTerminal::open(own.slave(), w.fd(), type, error);
    if (t == nullptr) {
      std::printf("%s: not in this terminal database, skipped\n", type);
      continue;
    }
    w.writes();
    Screen s = clock_screen();
    t->present(s);
    std::vector<std::string> writes = w.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_NE(writes[0].find("VFO A"), std::string::npos);
    EXPECT_NE(writes[0].find("Band Select"), std::string::npos);
    t->present(s);
    EXPECT_EQ(w.writes().size(), 0u);
    put_text(s, 2, 15, "Wed", ATTR_NORMAL);
    t->present(s);
    writes = w.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_NE(writes[0].find("Wed"), std::string::npos);
  }
}

// A minute of the clock running on an idle panel, across a minute's change: the bytes it costs.
TEST_F(CursesTerminalTest, IdleMinuteOfClockTicks) {
  WriteRecorder w;
  auto t = open_recorded(pty, w);
  ASSERT_NE(t, nullptr);
  Screen s;
  paint_template(s);
  set_cursor_mode(s, 0);
  const time_t start = 1798020030;  // 2026-12-22 10:00:30 UTC
  std::tm tm{};
  gmtime_r(&start, &tm);
  show_clock(s, tm);
  t->present(s);
  w.writes();
  size_t bytes = 0;
  size_t writes = 0;
  for (time_t second = start + 1; second <= start + 60; ++second) {
    gmtime_r(&second, &tm);
    show_clock(s, tm);
    t->present(s);
    for (const std::string& one : w.writes()) {
      bytes += one.size();
      ++writes;
    }
  }
  EXPECT_EQ(writes, 60u);
  EXPECT_LE(bytes, 700u);
  std::printf("idle minute: %zu bytes in %zu writes\n", bytes, writes);
}

// On 24 rows the panel's rows 0-23 are shown, and row 24's messages use row 23 while it is blank.
TEST(CursesTerminal24Rows, MessagesUseThePromptRowWhileNoPromptIsOpen) {
  Pty pty(80, 24);
  ASSERT_TRUE(pty.ok());
  auto t = open_on(pty, "xterm-256color");
  ASSERT_NE(t, nullptr);
  pty.drain();
  Screen s = clock_screen();
  put_text(s, 0, 24, "COM1 /dev/ttyS0: device lost", 0x0E);
  t->present(s);
  const std::string panel = pty.drain();
  EXPECT_NE(panel.find("Band Select"), std::string::npos) << "the panel, not the notice";
  EXPECT_EQ(panel.find("needs"), std::string::npos);
  EXPECT_NE(panel.find("COM1 /dev/ttyS0: device lost"), std::string::npos);
  EXPECT_EQ(panel.find("\x1b[25;"), std::string::npos) << "nothing below row 23";

  put_text(s, 0, 23, "VFO A: What Frequency? ", ATTR_NORMAL);
  place_prompt_cursor(s, 24, 23);
  t->present(s);
  const std::string prompt = pty.drain();
  EXPECT_NE(prompt.find("VFO A: What Frequency?"), std::string::npos);
  EXPECT_NE(prompt.find("\x1b[24;25H"), std::string::npos) << "the cursor on the prompt";

  put_text(s, 0, 23, std::string(49, ' ').c_str(), ATTR_NORMAL);
  set_cursor_mode(s, 0);
  t->present(s);
  EXPECT_NE(pty.drain().find("device lost"), std::string::npos) << "the message is back";

  Screen m = clock_screen();
  EXPECT_EQ(model_row_shown(m, 24, 22), 22);
  EXPECT_EQ(model_row_shown(m, 24, 23), 24);
  EXPECT_EQ(model_row_shown(m, 25, 23), 23);
  EXPECT_EQ(model_row_shown(m, 25, 24), 24);
  EXPECT_EQ(model_row_shown(m, 40, 30), -1);
  put_text(m, 60, 23, "5", ATTR_NORMAL);  // typed input a prompt left behind
  EXPECT_EQ(model_row_shown(m, 24, 23), 23);
}

// While the notice shows, keys are dropped as they come, except the ways out.
TEST(CursesTerminalNotice, OnlyTheWayOutIsTakenAndNothingIsKept) {
  Pty pty(60, 20);
  ASSERT_TRUE(pty.ok());
  auto t = open_on(pty, "xterm-256color");
  ASSERT_NE(t, nullptr);
  Screen s = clock_screen();
  t->present(s);
  pty.drain();
  pty.type("t\x1bOQa");  // T, F2, A
  EXPECT_EQ(read_keys(*t, 1, 300), Bytes{});
  pty.type("\x1b[21~");
  EXPECT_EQ(read_keys(*t, 2), (Bytes{0, 68}));
  pty.type(
      "\x1b"
      "0");
  EXPECT_EQ(read_keys(*t, 2), (Bytes{0, 68})) << "Esc 0";
  pty.type("b\x1b[21~");
  EXPECT_EQ(read_keys(*t, 2, 300), (Bytes{0, 68}));

  pty.resize(80, 25);
  t->present(s);
  pty.type("p");
  EXPECT_EQ(read_keys(*t, 1), (Bytes{'p'})) << "nothing typed under the notice comes late";
}

TEST(CursesTerminalNotice, TerminalThatCannotPlaceTheCursor) {
  Pty pty;
  ASSERT_TRUE(pty.ok());
  auto t = open_on(pty, "dumb");
  ASSERT_NE(t, nullptr);
  Screen s = clock_screen();
  t->present(s);
  const std::string out = pty.drain();
  EXPECT_NE(out.find("cannot place the cursor"), std::string::npos);
  EXPECT_EQ(out.find("VFO A"), std::string::npos);
  pty.type("t");
  EXPECT_EQ(read_keys(*t, 1, 300), Bytes{});
  pty.type(
      "\x1b"
      "0");
  EXPECT_EQ(read_keys(*t, 2), (Bytes{0, 68}));
}

TEST(CursesTerminalOpen, UnknownTerminalTypeIsAnError) {
  Pty pty;
  std::string error;
  EXPECT_EQ(CursesTerminal::open(pty.slave(), pty.slave(), "no-such-terminal-type", error),
            nullptr);
  EXPECT_NE(error.find("no-such-terminal-type"), std::string::npos);
}

TEST(CellStyle, PcAttributesToCursesColours) {
  struct Case {
    uint8_t attr;
    int colours;
    CellStyle expected;
  };
  const Case cases[] = {
      {0x00, 256, {0, 0, false, false}},   // invisible: black on black
      {0x0F, 256, {15, 0, false, false}},  // bright white
      {0x0F, 8, {7, 0, true, false}},      // bright as bold light grey
      {0x02, 256, {2, 0, false, false}},   // green
      {0x0A, 16, {10, 0, false, false}},   // bright green
      {0x0B, 256, {14, 0, false, false}},  // bright cyan (PC 3 is curses 6)
      {0x0E, 256, {11, 0, false, false}},  // yellow (PC 6 brown is curses 3)
      {0x8C, 256, {9, 0, false, true}},    // blinking bright red (PC 4 is curses 1)
      {0x8C, 8, {1, 0, true, true}},      {0x17, 256, {7, 4, false, false}},  // light grey on blue
      {0x51, 256, {4, 5, false, false}},                                      // blue on magenta
      {0xF8, 8, {0, 7, true, true}},  // dark grey on light grey, blinking
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.attr));
    EXPECT_EQ(cell_style(c.attr, c.colours), c.expected);
  }
}

// The panel's characters: the ten box pieces, the band marker, blank and ASCII.
TEST(Cp437, PanelCharactersInUnicodeAndLineDrawing) {
  struct Case {
    uint8_t code;
    char32_t unicode;
    char line;  // DEC line-drawing letter, 0 for none
    char ascii;
  };
  const Case cases[] = {
      {0xB3, U'│', 'x', '?'}, {0xB4, U'┤', 'u', '?'}, {0xBF, U'┐', 'k', '?'},
      {0xC0, U'└', 'm', '?'}, {0xC1, U'┴', 'v', '?'}, {0xC2, U'┬', 'w', '?'},
      {0xC3, U'├', 't', '?'}, {0xC4, U'─', 'q', '?'}, {0xD9, U'┘', 'j', '?'},
      {0xDA, U'┌', 'l', '?'}, {0xC5, U'┼', 'n', '?'}, {0xCD, U'═', 'q', '?'},
      {0x18, U'↑', 0, '^'},   {0x00, U' ', 0, ' '},   {'A', U'A', 0, 'A'},
      {'z', U'z', 0, 'z'},    {0x7F, U'⌂', 0, '?'},   {0x82, U'é', 0, '?'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.code));
    EXPECT_EQ(cp437_to_unicode(c.code), c.unicode);
    EXPECT_EQ(cp437_line_drawing(c.code), c.line);
    EXPECT_EQ(cp437_to_ascii(c.code), c.ascii);
  }
}

TEST(PosixConsole, WritesTextAtOnce) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  FILE* out = fdopen(fds[1], "w");
  ASSERT_NE(out, nullptr);
  PosixConsole console(out);
  console.write_text(" No time zone found, default to PST\n Press any key to start...");
  char buf[128] = {};
  const ssize_t n = read(fds[0], buf, sizeof buf - 1);  // flushed: readable without closing
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0),
            " No time zone found, default to PST\n Press any key to start...");
  fclose(out);
  close(fds[0]);
}

}  // namespace
}  // namespace hf
