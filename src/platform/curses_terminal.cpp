// CursesTerminal: the renderer (screen_renderer.h) over the terminfo capabilities; each update
// goes out in one write(). Keys are read as raw bytes and decoded by KeyDecoder. The panel stays on
// the normal screen, not the alternate one, so that it remains after the program ends.
#include "platform/curses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <utility>

#include "platform/cp437.h"
#include "platform/key_decoder.h"
#include "platform/monotonic.h"
#include "platform/posix_console.h"
#include "platform/screen_renderer.h"

// ncurses last: the macros of term.h would otherwise rename parts of other headers.
#include <curses.h>
#include <term.h>

namespace hf {
namespace {

// What a signal handler needs to give the terminal back (a crash) or to lend it out for a while
// (a suspension). A handler can reach nothing else, so this is the one piece of static state
// here; open() fills it before arming it.
struct EmergencyRestore {
  volatile sig_atomic_t armed = 0;
  volatile sig_atomic_t resized = 0;    // SIGWINCH came
  volatile sig_atomic_t continued = 0;  // the program was stopped and continued
  const void* owner = nullptr;
  int in_fd = -1;
  int out_fd = -1;
  bool have_modes = false;
  termios modes{};    // as found
  termios running{};  // as the panel runs
  char bytes[256] = {};
  size_t length = 0;
  char resume_bytes[64] = {};
  size_t resume_length = 0;
  char bottom_bytes[32] = {};  // to the start of the terminal's last row
  volatile sig_atomic_t bottom_length = 0;
};
EmergencyRestore emergency;

void write_all(int fd, const char* p, size_t left) {
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

void on_window_change(int) {
  emergency.resized = 1;
}

// Job control: the terminal goes back to the shell while stopped and is taken over again after.
void on_stop(int) {
  const int saved_errno = errno;
  if (emergency.armed != 0) {
    if (emergency.have_modes) tcsetattr(emergency.in_fd, TCSADRAIN, &emergency.modes);
    write_all(emergency.out_fd, emergency.bottom_bytes,
              static_cast<size_t>(emergency.bottom_length));
    write_all(emergency.out_fd, emergency.bytes, emergency.length);
  }
  signal(SIGTSTP, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  // Continued.
  signal(SIGTSTP, on_stop);
  if (emergency.armed != 0) {
    if (emergency.have_modes) tcsetattr(emergency.in_fd, TCSADRAIN, &emergency.running);
    write_all(emergency.out_fd, emergency.resume_bytes, emergency.resume_length);
    emergency.continued = 1;
  }
  errno = saved_errno;
}

void install_if_default(int sig, void (*handler)(int)) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, nullptr);
}

// Whether a change of the terminal's size reaches this process as SIGWINCH: the handler here is
// the one in place, fd is the controlling terminal of this session, and this process's group is
// its foreground one (the kernel tells no other). Only then is the size not asked at every present.
bool size_change_signalled(int fd) {
  struct sigaction current {};
  if (sigaction(SIGWINCH, nullptr, &current) != 0 || current.sa_handler != on_window_change)
    return false;
  const pid_t session = tcgetsid(fd);
  return session >= 0 && session == getsid(0) && tcgetpgrp(fd) == getpgrp();
}

bool is_string_capability(const char* s) {
  return s != nullptr && s != reinterpret_cast<char*>(-1);
}

// A terminfo string, or nullptr where the terminal lacks it.
const char* capability(const char* name) {
  char* s = tigetstr(name);
  return is_string_capability(s) ? s : nullptr;
}

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
}

// The key strings of the terminal's own entry, for the decoder.
std::vector<KeySequence> terminfo_keys() {
  struct Named {
    const char* name;
    PcKey key;
  };
  static const Named named[] = {
      {"kcuu1", PcKey::extended(SCAN_UP)},      {"kcud1", PcKey::extended(SCAN_DOWN)},
      {"kcub1", PcKey::extended(SCAN_LEFT)},    {"kcuf1", PcKey::extended(SCAN_RIGHT)},
      {"khome", PcKey::extended(SCAN_HOME)},    {"kend", PcKey::extended(SCAN_END)},
      {"kpp", PcKey::extended(SCAN_PAGE_UP)},   {"knp", PcKey::extended(SCAN_PAGE_DOWN)},
      {"kich1", PcKey::extended(SCAN_INSERT)},  {"kdch1", PcKey::extended(SCAN_DELETE)},
      {"ka1", PcKey::extended(SCAN_HOME)},      {"ka3", PcKey::extended(SCAN_PAGE_UP)},
      {"kb2", PcKey::extended(SCAN_CENTER)},    {"kc1", PcKey::extended(SCAN_END)},
      {"kc3", PcKey::extended(SCAN_PAGE_DOWN)}, {"kcbt", PcKey::extended(SCAN_SHIFT_TAB)},
      {"kent", PcKey::plain(PC_ENTER)},
  };
  std::vector<KeySequence> keys;
  for (const Named& n : named)
    if (const char* s = capability(n.name)) keys.push_back({s, n.key});
  // F1..F12, and Alt+F1..F12, which terminfo numbers F49..F60.
  for (int n = 1; n <= 12; ++n) {
    char name[8];
    std::snprintf(name, sizeof name, "kf%d", n);
    if (const char* s = capability(name)) keys.push_back({s, pc_function_key(n, false)});
    std::snprintf(name, sizeof name, "kf%d", n + 48);
    if (const char* s = capability(name)) keys.push_back({s, pc_function_key(n, true)});
  }
  return keys;
}

enum class View : uint8_t { panel, too_small, cannot_place_cursor };

constexpr uint16_t PASTE_MARK = 0x100;  // in the key queue: a paste, not a key byte

}  // namespace

struct CursesTerminal::Impl {
  int in_fd = -1;
  int out_fd = -1;
  TERMINAL* term = nullptr;
  bool utf8 = false;
  int colours = 0;  // 0: no colour
  bool have_modes = false;
  termios modes{};
  termios running{};

  struct {
    const char *cup, *cuf, *cuf1, *clear, *sgr0, *bold, *blink, *rev, *setaf, *setab;
    const char *civis, *cnorm, *cvvis, *smacs, *rmacs, *enacs, *smkx, *rmkx, *ss, *se;
    const char *be, *bd;  // bracketed paste on and off
  } cap{};
  char acs[128] = {};  // the terminal's character for each VT100 line-drawing letter

  TerminalCaps render_caps;  // what the renderer is given of cap
  ShownScreen shown;         // what the terminal shows

  View view = View::panel;
  bool layout_stale = true;
  int term_rows = 0;
  int term_cols = 0;
  bool size_signalled = false;  // a size change comes as SIGWINCH (size_change_signalled)

  KeyDecoder decoder;
  std::deque<uint16_t> keys;       // PC key bytes, and PASTE_MARK where a paste came
  std::deque<std::string> pastes;  // the text of each PASTE_MARK in keys, in order
  bool restored = false;
  std::string out;  // the update being built
  // The time of the keys: the main loop's turn (set_key_clock), else the monotonic clock.
  std::function<int64_t()> clock;
  int64_t now_ms() const { return clock ? clock() : monotonic_ms(); }
  static constexpr int64_t FOUND_EMPTY_BY_WAIT = -2;  // the wait found it empty; stamped when read
  int64_t found_empty_ms = -1;  // when the terminal's input was last found empty, or -1

  ~Impl();
  bool start(int in_fd, int out_fd, const char* term_name, std::string& error);
  void load_capabilities();
  void take_over_modes();
  void arm_emergency_restore();

  void measure();
  void present(const Screen& s);
  void relayout();
  void show_notice();
  void flush();

  void append_input_modes_on(std::string& to) const;
  void append_input_modes_off(std::string& to) const;
  void pull_keys();
  void read_input();
  void take_keys(const std::vector<uint8_t>& bytes);
  void drop_keys_but_exit();
  void restore();
  void forget_screen();
};

CursesTerminal::Impl::~Impl() {
  restore();
  if (emergency.owner == this) emergency.armed = 0;
  if (term != nullptr) {
    if (cur_term == term) set_curterm(nullptr);
    del_curterm(term);
  }
  if (in_fd >= 0) close(in_fd);
  if (out_fd >= 0) close(out_fd);
}

bool CursesTerminal::Impl::start(int in, int out_to, const char* term_name, std::string& error) {
  in_fd = fcntl(in, F_DUPFD_CLOEXEC, 0);
  out_fd = fcntl(out_to, F_DUPFD_CLOEXEC, 0);
  if (in_fd < 0 || out_fd < 0) {
    error = std::string("cannot use the terminal: ") + std::strerror(errno);
    return false;
  }
  int status = 0;
  TERMINAL* previous = cur_term;
  if (setupterm(const_cast<char*>(term_name), out_fd, &status) != OK) {
    error = std::string("terminal type \"") + term_name + "\" is not known here";
    set_curterm(previous);
    return false;
  }
  term = cur_term;
  utf8 = locale_is_utf8();
  load_capabilities();
  decoder = KeyDecoder(utf8, terminfo_keys());
  take_over_modes();
  append_input_modes_on(out);
  append_capability(out, cap.enacs);
  flush();
  arm_emergency_restore();
  install_if_default(SIGWINCH, on_window_change);
  install_if_default(SIGTSTP, on_stop);
  measure();
  return true;
}

void CursesTerminal::Impl::load_capabilities() {
  cap.cup = capability("cup");
  cap.cuf = capability("cuf");
  cap.cuf1 = capability("cuf1");
  cap.clear = capability("clear");
  cap.sgr0 = capability("sgr0");
  cap.bold = capability("bold");
  cap.blink = capability("blink");
  cap.rev = capability("rev");
  cap.setaf = capability("setaf");
  cap.setab = capability("setab");
  cap.civis = capability("civis");
  cap.cnorm = capability("cnorm");
  cap.cvvis = capability("cvvis");
  cap.smacs = capability("smacs");
  cap.rmacs = capability("rmacs");
  cap.enacs = capability("enacs");
  cap.smkx = capability("smkx");
  cap.rmkx = capability("rmkx");
  cap.ss = capability("Ss");
  cap.se = capability("Se");
  cap.be = capability("BE");
  cap.bd = capability("BD");
  if (cap.be == nullptr || cap.bd == nullptr) cap.be = cap.bd = nullptr;
  const int n = tigetnum("colors");
  colours = cap.setaf != nullptr && cap.setab != nullptr && n >= 8 ? n : 0;
  if (const char* pairs = capability("acsc"); pairs != nullptr && cap.smacs != nullptr) {
    for (const char* p = pairs; p[0] != '\0' && p[1] != '\0'; p += 2)
      if (static_cast<unsigned char>(p[0]) < 128) acs[static_cast<unsigned char>(p[0])] = p[1];
  }
  TerminalCaps& r = render_caps;
  r.cup = cap.cup;
  r.cuf = cap.cuf;
  r.cuf1 = cap.cuf1;
  r.clear = cap.clear;
  r.sgr0 = cap.sgr0;
  r.bold = cap.bold;
  r.blink = cap.blink;
  r.rev = cap.rev;
  r.setaf = cap.setaf;
  r.setab = cap.setab;
  r.civis = cap.civis;
  r.cnorm = cap.cnorm;
  r.cvvis = cap.cvvis;
  r.smacs = cap.smacs;
  r.rmacs = cap.rmacs;
  r.ss = cap.ss;
  r.expand = [](const char* c, int a, int b) -> const char* { return tiparm(c, a, b); };
  r.colours = colours;
  r.utf8 = utf8;
  std::memcpy(r.acs, acs, sizeof r.acs);
}

// Keys as they come, without echo or line editing, and without flow control, so that Ctrl-S and
// Ctrl-Q are keys like others; Ctrl-C, Ctrl-Z and Ctrl-\ still raise their signals. A read
// returns at once with what is there (VMIN 0), so reading never waits.
void CursesTerminal::Impl::take_over_modes() {
  have_modes = tcgetattr(in_fd, &modes) == 0;
  if (!have_modes) return;
  running = modes;
  running.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP);
  running.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
  running.c_lflag |= ISIG;
  running.c_cc[VMIN] = 0;
  running.c_cc[VTIME] = 0;
  tcsetattr(in_fd, TCSADRAIN, &running);
}

// The bytes that give the terminal back: plain attributes, the cursor visible in the terminal's
// own shape, the keypad in its normal mode; those that take it over again after a suspension.
void CursesTerminal::Impl::arm_emergency_restore() {
  emergency.armed = 0;
  emergency.have_modes = have_modes;
  emergency.modes = modes;
  emergency.running = running;
  std::string bytes;
  append_capability(bytes, cap.rmacs);
  append_capability(bytes, cap.sgr0);
  append_capability(bytes, cap.cnorm);
  append_capability(bytes, cap.se);
  append_input_modes_off(bytes);
  emergency.length = std::min(bytes.size(), sizeof emergency.bytes);
  std::memcpy(emergency.bytes, bytes.data(), emergency.length);
  bytes.clear();
  append_input_modes_on(bytes);
  append_capability(bytes, cap.enacs);
  emergency.resume_length = std::min(bytes.size(), sizeof emergency.resume_bytes);
  std::memcpy(emergency.resume_bytes, bytes.data(), emergency.resume_length);
  emergency.in_fd = in_fd;
  emergency.out_fd = out_fd;
  emergency.resized = 0;
  emergency.continued = 0;
  emergency.owner = this;
  emergency.armed = 1;
}

// The terminal's size and what it can show; a change makes the next present() start afresh.
void CursesTerminal::Impl::measure() {
  if (emergency.owner == this) {
    emergency.resized = 0;
    if (emergency.continued != 0) {
      emergency.continued = 0;
      layout_stale = true;
    }
  }
  winsize ws{};
  int rows = 0;
  int cols = 0;
  int sized_by = out_fd;
  if (ioctl(out_fd, TIOCGWINSZ, &ws) != 0)
    sized_by = ioctl(in_fd, TIOCGWINSZ, &ws) == 0 ? in_fd : -1;
  if (sized_by >= 0 && ws.ws_row > 0 && ws.ws_col > 0) {
    rows = ws.ws_row;
    cols = ws.ws_col;
    size_signalled = emergency.owner == this && size_change_signalled(sized_by);
  } else {
    rows = tigetnum("lines");
    cols = tigetnum("cols");
    size_signalled = false;
  }
  if (rows != term_rows || cols != term_cols) {
    layout_stale = true;
    if (emergency.owner == this && cap.cup != nullptr && rows > 0) {
      std::string bottom;
      append_capability(bottom, tiparm(cap.cup, rows - 1, 0));
      emergency.bottom_length = 0;
      std::memcpy(emergency.bottom_bytes, bottom.data(),
                  std::min(bottom.size(), sizeof emergency.bottom_bytes));
      emergency.bottom_length =
          static_cast<sig_atomic_t>(std::min(bottom.size(), sizeof emergency.bottom_bytes));
    }
  }
  term_rows = rows;
  term_cols = cols;
  View now = View::panel;
  if (cap.cup == nullptr) {
    now = View::cannot_place_cursor;
  } else if (rows < MIN_ROWS || cols < SCREEN_COLS) {
    now = View::too_small;
  }
  // What was typed while the notice showed is not kept for the panel.
  if (view != View::panel && now == View::panel) read_input();
  view = now;
  if (view != View::panel) drop_keys_but_exit();
}

void CursesTerminal::Impl::present(const Screen& s) {
  if (restored) return;
  found_empty_ms = -1;  // a wait follows: what it finds is read after it
  set_curterm(term);
  // The size is asked again when it may have changed: SIGWINCH came, the program was stopped and
  // continued (the shell may have resized the terminal meanwhile; the next present starts afresh
  // anyway), or no signal would tell.
  if (!size_signalled || emergency.resized != 0 || emergency.continued != 0 || layout_stale)
    measure();
  if (layout_stale) relayout();
  if (view == View::panel) render_screen(shown, s, render_caps, term_rows, term_cols, out);
  flush();
}

void CursesTerminal::Impl::forget_screen() {
  shown.forget();
}

// After a size change (or a suspension) nothing on the terminal can be trusted: clear it, then
// either the whole panel follows or the notice.
void CursesTerminal::Impl::relayout() {
  layout_stale = false;
  render_clear(shown, render_caps, out);
  if (view != View::panel) show_notice();
}

void CursesTerminal::Impl::show_notice() {
  char text[160];
  if (view == View::cannot_place_cursor) {
    std::snprintf(text, sizeof text,
                  "hfpanel cannot show its panel on this terminal (it cannot place the cursor).\r\n"
                  "F10 or Esc 0 ends hfpanel.\r\n");
    out += text;
    return;
  }
  std::snprintf(text, sizeof text, "hfpanel needs an 80x24 terminal, this one is %dx%d", term_cols,
                term_rows);
  render_move(shown, render_caps, 0, 0, out);
  out.append(text, std::min(std::strlen(text), static_cast<size_t>(term_cols)));
  if (term_rows > 1) {
    const char* exit_text = "F10 or Esc 0 ends hfpanel";
    render_move(shown, render_caps, 1, 0, out);
    out.append(exit_text, std::min(std::strlen(exit_text), static_cast<size_t>(term_cols)));
  }
  shown.at_known = false;
  append_capability(out, cap.civis);
}

void CursesTerminal::Impl::flush() {
  if (out.empty()) return;
  write_all(out_fd, out.data(), out.size());
  out.clear();
}

// What the terminal's keyboard sends while the panel has it: the keypad's application keys and,
// where the terminal has it, pasted text marked as such; given back whenever the terminal is.
void CursesTerminal::Impl::append_input_modes_on(std::string& to) const {
  append_capability(to, cap.smkx);
  append_capability(to, cap.be);
}

void CursesTerminal::Impl::append_input_modes_off(std::string& to) const {
  append_capability(to, cap.bd);
  append_capability(to, cap.rmkx);
}

// Takes every byte the terminal has, without waiting, through the decoder.
// A pass of the main loop asks for keys several times; the terminal, found empty by a read or by
// the wait before the pass (input_seen), is read again only after the next present or once the
// clock has moved on (a later turn of a loop that does not wait): a key typed meanwhile is taken
// by the next turn.
void CursesTerminal::Impl::pull_keys() {
  if (emergency.owner == this && emergency.resized != 0) measure();
  const int64_t now = now_ms();
  if (found_empty_ms == FOUND_EMPTY_BY_WAIT) found_empty_ms = now;
  if (found_empty_ms == now) {
    if (decoder.holding()) {
      std::vector<uint8_t> got;
      decoder.expire(now, got);
      take_keys(got);
    }
    return;
  }
  read_input();
}

// The bytes of one turn are taken as come at the turn's time.
void CursesTerminal::Impl::read_input() {
  std::vector<uint8_t> got;
  char buf[256];
  const int64_t now = now_ms();
  found_empty_ms = -1;
  for (;;) {
    const ssize_t n = read(in_fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      found_empty_ms = now;
      break;
    }
    decoder.feed_read(std::string_view(buf, static_cast<size_t>(n)), now, got);
    if (static_cast<size_t>(n) < sizeof buf) {
      found_empty_ms = now;
      break;
    }
  }
  if (decoder.holding()) decoder.expire(now, got);
  take_keys(got);
}

void CursesTerminal::Impl::take_keys(const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == PC_EXTENDED && i + 1 < bytes.size() && bytes[i + 1] == SCAN_PASTE) {
      keys.push_back(PASTE_MARK);
      pastes.push_back(decoder.take_paste());
      ++i;
      continue;
    }
    keys.push_back(bytes[i]);
    if (bytes[i] == PC_EXTENDED && i + 1 < bytes.size()) keys.push_back(bytes[++i]);
  }
  if (view != View::panel) drop_keys_but_exit();
}

// While nothing is shown only the way out is taken; the rest is not kept for later either (a
// paste neither).
void CursesTerminal::Impl::drop_keys_but_exit() {
  std::deque<uint16_t> kept;
  pastes.clear();
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != 0) continue;
    if (i + 1 < keys.size() && keys[i + 1] == SCAN_F10) {
      kept.push_back(0);
      kept.push_back(SCAN_F10);
    }
    ++i;
  }
  keys.swap(kept);
}

void CursesTerminal::Impl::restore() {
  if (restored || term == nullptr) return;
  restored = true;
  set_curterm(term);
  if (shown.pen.line_drawing) append_capability(out, cap.rmacs);
  append_capability(out, cap.sgr0);
  // The shell goes on below the panel, on the terminal's last row, as after any full-screen
  // program that stays on the normal screen.
  if (cap.cup != nullptr && term_rows > 0)
    append_capability(out, tiparm(cap.cup, term_rows - 1, 0));
  append_capability(out, cap.cnorm);
  if (shown.shape_sent) append_capability(out, cap.se);
  append_input_modes_off(out);
  flush();
  if (have_modes) tcsetattr(in_fd, TCSADRAIN, &modes);
  if (emergency.owner == this) emergency.armed = 0;
}

CursesTerminal::CursesTerminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CursesTerminal::~CursesTerminal() = default;

std::unique_ptr<CursesTerminal> CursesTerminal::open(int in_fd, int out_fd, const char* term_type,
                                                     std::string& error) {
  // The program sets the locale at its start; a caller that set a character set of its own keeps
  // it.
  const char* ctype = std::setlocale(LC_CTYPE, nullptr);
  if (ctype == nullptr || std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0)
    use_environment_locale();
  std::setlocale(LC_NUMERIC, "C");
  const char* name = term_type != nullptr ? term_type : std::getenv("TERM");
  if (name == nullptr || *name == '\0') {
    error = "TERM is not set";
    return nullptr;
  }
  auto impl = std::make_unique<Impl>();
  if (!impl->start(in_fd, out_fd, name, error)) return nullptr;
  return std::unique_ptr<CursesTerminal>(new CursesTerminal(std::move(impl)));
}

int CursesTerminal::input_fd() const {
  return impl_->in_fd;
}

void CursesTerminal::input_seen(bool ready) {
  impl_->found_empty_ms = ready ? -1 : Impl::FOUND_EMPTY_BY_WAIT;
}

void CursesTerminal::set_key_clock(std::function<int64_t()> now_ms) {
  impl_->clock = std::move(now_ms);
}

void CursesTerminal::present(const Screen& screen) {
  impl_->present(screen);
}

bool CursesTerminal::key_waiting() {
  if (impl_->keys.empty() && !impl_->restored) impl_->pull_keys();
  return !impl_->keys.empty() && impl_->keys.front() != PASTE_MARK;
}

bool CursesTerminal::paste_waiting() {
  if (impl_->keys.empty() && !impl_->restored) impl_->pull_keys();
  return !impl_->keys.empty() && impl_->keys.front() == PASTE_MARK;
}

std::string CursesTerminal::take_paste() {
  if (impl_->keys.empty() || impl_->keys.front() != PASTE_MARK) return {};
  impl_->keys.pop_front();
  std::string text = std::move(impl_->pastes.front());
  impl_->pastes.pop_front();
  return text;
}

int CursesTerminal::ms_until_held_key() {
  const int64_t deadline = impl_->decoder.deadline();
  if (deadline < 0) return -1;
  return static_cast<int>(std::max<int64_t>(0, deadline - impl_->now_ms()));
}

uint8_t CursesTerminal::read_key_byte() {
  if (impl_->keys.empty() || impl_->keys.front() == PASTE_MARK) return 0;
  const auto b = static_cast<uint8_t>(impl_->keys.front());
  impl_->keys.pop_front();
  return b;
}

void CursesTerminal::restore() {
  impl_->restore();
}

void CursesTerminal::suspend() {
  Impl& i = *impl_;
  if (i.restored) return;
  set_curterm(i.term);
  if (i.shown.pen.line_drawing) append_capability(i.out, i.cap.rmacs);
  append_capability(i.out, i.cap.sgr0);
  if (i.cap.cup != nullptr && i.term_rows > 0)
    append_capability(i.out, tiparm(i.cap.cup, i.term_rows - 1, 0));
  append_capability(i.out, i.cap.cnorm);
  if (i.shown.shape_sent) append_capability(i.out, i.cap.se);
  i.append_input_modes_off(i.out);
  i.flush();
  if (i.have_modes) tcsetattr(i.in_fd, TCSADRAIN, &i.modes);
}

void CursesTerminal::resume() {
  Impl& i = *impl_;
  if (i.restored) return;
  if (i.have_modes) tcsetattr(i.in_fd, TCSADRAIN, &i.running);
  i.append_input_modes_on(i.out);
  append_capability(i.out, i.cap.enacs);
  i.flush();
  i.layout_stale = true;
}

void CursesTerminal::emergency_restore() {
  if (emergency.armed == 0) return;
  if (emergency.have_modes) tcsetattr(emergency.in_fd, TCSANOW, &emergency.modes);
  write_all(emergency.out_fd, emergency.bottom_bytes, static_cast<size_t>(emergency.bottom_length));
  write_all(emergency.out_fd, emergency.bytes, emergency.length);
}

}  // namespace hf
