// CursesTerminal: a shadow of the cells last sent keeps an unchanged screen at zero bytes; colour
// pairs are made as attributes first appear; keys are read from an input pad that is never drawn,
// so reading never makes ncurses refresh. The panel stays on the normal screen, not the alternate.
#include "platform/curses_terminal.h"

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "platform/cp437.h"
#include "platform/key_decoder.h"

// ncurses last: its macros (and those of term.h) would otherwise rename parts of other headers.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <term.h>

namespace hf {
namespace {

constexpr int SEQUENCE_ESCDELAY_MS = 25;    // the gap allowed inside one key's escape sequence
constexpr int DECSCUSR_BLINKING_BLOCK = 1;  // the PC's text cursor blinks
constexpr int DECSCUSR_BLINKING_UNDERLINE = 3;

// What a crash handler needs to give the terminal back. A signal handler can reach nothing else,
// so this is the one piece of static state here; open() fills it before arming it.
struct EmergencyRestore {
  volatile sig_atomic_t armed = 0;
  const void* owner = nullptr;
  int in_fd = -1;
  int out_fd = -1;
  bool have_modes = false;
  termios modes{};
  char bytes[256] = {};
  size_t length = 0;
};
EmergencyRestore emergency;

// A terminfo string as bytes to write, with its padding marks ($<5>) taken out.
std::string without_padding(const char* cap) {
  std::string bytes;
  for (const char* p = cap; *p != '\0'; ++p) {
    const char* end = p[0] == '$' && p[1] == '<' ? std::strchr(p, '>') : nullptr;
    if (end != nullptr) {
      p = end;
      continue;
    }
    bytes.push_back(*p);
  }
  return bytes;
}

void write_all(int fd, const char* p, size_t left) {
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

bool is_string_capability(const char* s) {
  return s != nullptr && s != reinterpret_cast<char*>(-1);
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, light grey) in curses numbers.
constexpr int CURSES_OF_PC[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                 COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

struct CursesKey {
  int code;
  PcKey key;
};

constexpr CursesKey CURSES_KEYS[] = {
    {KEY_UP, PcKey::extended(SCAN_UP)},         {KEY_DOWN, PcKey::extended(SCAN_DOWN)},
    {KEY_LEFT, PcKey::extended(SCAN_LEFT)},     {KEY_RIGHT, PcKey::extended(SCAN_RIGHT)},
    {KEY_HOME, PcKey::extended(SCAN_HOME)},     {KEY_END, PcKey::extended(SCAN_END)},
    {KEY_PPAGE, PcKey::extended(SCAN_PAGE_UP)}, {KEY_NPAGE, PcKey::extended(SCAN_PAGE_DOWN)},
    {KEY_IC, PcKey::extended(SCAN_INSERT)},     {KEY_DC, PcKey::extended(SCAN_DELETE)},
    {KEY_A1, PcKey::extended(SCAN_HOME)},       {KEY_A3, PcKey::extended(SCAN_PAGE_UP)},
    {KEY_B2, PcKey::extended(SCAN_CENTER)},     {KEY_C1, PcKey::extended(SCAN_END)},
    {KEY_C3, PcKey::extended(SCAN_PAGE_DOWN)},  {KEY_BTAB, PcKey::extended(SCAN_SHIFT_TAB)},
    {KEY_ENTER, PcKey::plain(PC_ENTER)},        {KEY_BACKSPACE, PcKey::plain(PC_BACKSPACE)},
};

// Function keys as terminfo numbers them: F1..F12, and Alt+F1..F12 as F49..F60.
constexpr int CURSES_ALT_F0 = KEY_F(48);

PcKey pc_key_for_curses(int code) {
  if (code >= 0 && code <= 0xFF) return pc_key_for_byte(static_cast<uint8_t>(code));
  if (code >= KEY_F(1) && code <= KEY_F(12)) return pc_function_key(code - KEY_F0, false);
  if (code > CURSES_ALT_F0 && code <= CURSES_ALT_F0 + 12)
    return pc_function_key(code - CURSES_ALT_F0, true);
  for (const CursesKey& k : CURSES_KEYS)
    if (k.code == code) return k.key;
  return PcKey::none();  // mouse, resize and keys without a PC code
}

int curses_code_for(const PcKey& key) {
  for (int n = 1; n <= 12; ++n) {
    if (key == pc_function_key(n, false)) return KEY_F(n);
    if (key == pc_function_key(n, true)) return CURSES_ALT_F0 + n;
  }
  for (const CursesKey& k : CURSES_KEYS)
    if (k.key == key) return k.code;
  return 0;
}

// Teaches ncurses the sequences of the common terminals that the terminfo entry lacks (the
// Alt+F1..F10 modifier forms among them); what the entry defines stays as it is.
void define_missing_keys() {
  for (const KeySequence& s : TERMINAL_KEY_SEQUENCES) {
    const std::string bytes(s.bytes);
    const int code = curses_code_for(s.key);
    if (code != 0 && key_defined(bytes.c_str()) == 0) define_key(bytes.c_str(), code);
  }
}

void use_locale_of_environment() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  if (current == nullptr || std::strcmp(current, "C") == 0 || std::strcmp(current, "POSIX") == 0)
    std::setlocale(LC_ALL, "");
}

bool locale_is_utf8() {
  const char* codeset = nl_langinfo(CODESET);
  return strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0;
}

int64_t monotonic_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace

CellStyle cell_style(uint8_t attr, int colours) {
  const int fg = attr & 0x0F;
  const bool bright = (fg & 8) != 0;
  CellStyle s;
  s.fg = CURSES_OF_PC[fg & 7];
  s.bg = CURSES_OF_PC[(attr >> 4) & 7];
  s.blink = (attr & 0x80) != 0;
  if (bright && colours >= 16) {
    s.fg += 8;
  } else {
    s.bold = bright;
  }
  return s;
}

struct CursesTerminal::Impl {
  FILE* in = nullptr;
  FILE* out = nullptr;
  SCREEN* screen = nullptr;
  WINDOW* panel = nullptr;  // the 80x25 cells; absent while the terminal is too small
  WINDOW* input = nullptr;  // a pad that keys are read from and that is never drawn
  bool utf8 = false;
  int colours = 0;  // 0: no colour
  std::array<std::array<short, 8>, 16> pairs{};
  short next_pair = 1;
  const char* shape_cap = nullptr;        // Ss: the cursor's shape (DECSCUSR)
  const char* shape_reset_cap = nullptr;  // Se: the terminal's own cursor shape
  int pending_shape = 0;                  // a DECSCUSR shape to send after the next update
  bool shape_sent = false;

  std::array<Cell, SCREEN_CELLS> shown{};
  bool shown_valid = false;
  bool cursor_known = false;
  CursorShape shown_shape = CursorShape::hidden;
  int shown_col = 0;
  int shown_row = 0;
  bool layout_stale = true;
  bool too_small = false;
  int term_rows = 0;
  int term_cols = 0;

  std::deque<uint8_t> keys;
  bool escape_held = false;
  int64_t escape_deadline_ms = 0;
  bool restored = false;

  ~Impl();
  bool start(int in_fd, int out_fd, const char* term_name, std::string& error);
  void stay_on_normal_screen();
  void start_colours();
  void start_input();
  void arm_emergency_restore(int in_fd, const termios* modes);

  void present(const Screen& s);
  void relayout();
  void show_size_notice();
  bool draw_cells(const Screen& s);
  void put_cell(int col, int row, Cell cell);
  short colour_pair(const CellStyle& style);
  bool update_cursor(const Screen& s);
  void apply_cursor_shape(CursorShape shape);
  void send_shape(int decscusr);
  void send_capability(const char* cap);

  void pull_keys();
  bool take_key(int code);
  void push(const PcKey& key) { keys.insert(keys.end(), key.bytes, key.bytes + key.size); }
  void restore();
};

CursesTerminal::Impl::~Impl() {
  if (screen != nullptr) {
    restore();
    if (panel != nullptr) delwin(panel);
    if (input != nullptr) delwin(input);
    delscreen(screen);
  }
  if (emergency.owner == this) emergency.armed = 0;
  if (in != nullptr) std::fclose(in);
  if (out != nullptr) std::fclose(out);
}

bool CursesTerminal::Impl::start(int in_fd, int out_fd, const char* term_name, std::string& error) {
  const int in_copy = dup(in_fd);
  const int out_copy = dup(out_fd);
  in = in_copy >= 0 ? fdopen(in_copy, "r") : nullptr;
  out = out_copy >= 0 ? fdopen(out_copy, "w") : nullptr;
  if (in == nullptr || out == nullptr) {
    error = std::string("cannot use the terminal: ") + std::strerror(errno);
    if (in == nullptr && in_copy >= 0) close(in_copy);
    if (out == nullptr && out_copy >= 0) close(out_copy);
    return false;
  }
  termios modes{};
  const bool have_modes = tcgetattr(in_copy, &modes) == 0;
  screen = newterm(term_name, out, in);
  if (screen == nullptr) {
    error = std::string("terminal type \"") + term_name + "\" is not known here";
    return false;
  }
  utf8 = locale_is_utf8();
  start_colours();
  start_input();  // keypad() also sends what ncurses has queued so far
  stay_on_normal_screen();
  define_missing_keys();
  arm_emergency_restore(in_copy, have_modes ? &modes : nullptr);
  return true;
}

// newterm sends the string that enters the alternate screen with its first output; the string
// that leaves it follows at once. Both are then emptied in place in the loaded terminfo entry, so
// that no later refresh, endwin or resume after a suspension switches screens again.
void CursesTerminal::Impl::stay_on_normal_screen() {
  char* enter = tigetstr_sp(screen, "smcup");
  char* leave = tigetstr_sp(screen, "rmcup");
  if (!is_string_capability(enter)) return;
  if (is_string_capability(leave)) {
    send_capability(leave);
    leave[0] = '\0';
  }
  enter[0] = '\0';
}

void CursesTerminal::Impl::start_colours() {
  if (!has_colors() || start_color() != OK) return;
  colours = COLORS;
  // Every cell names its colours, so the default pair is free; with it, endwin also leaves the
  // terminal's last line alone instead of clearing it to reset the colours.
  use_default_colors();
}

void CursesTerminal::Impl::start_input() {
  cbreak();  // not raw: Ctrl-C still raises SIGINT
  noecho();
  nonl();
  // No output flow control: a Ctrl-S would stop the panel's output, and the program with it,
  // until a Ctrl-Q. Both are plain keys here, as on the PC keyboard; ncurses keeps this mode.
  if (termios modes{}; tcgetattr(fileno(in), &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON);
    if (tcsetattr(fileno(in), TCSANOW, &modes) == 0) def_prog_mode();
  }
  set_escdelay(SEQUENCE_ESCDELAY_MS);
  input = newpad(1, 1);
  keypad(input, TRUE);
  nodelay(input, TRUE);
  meta(input, TRUE);
  if (const char* ss = tigetstr_sp(screen, "Ss"); is_string_capability(ss)) shape_cap = ss;
  if (const char* se = tigetstr_sp(screen, "Se"); is_string_capability(se)) shape_reset_cap = se;
}

// The modes found at open(), and the bytes a crash handler writes: cursor visible and normal,
// plain attributes, keypad back in its normal mode.
void CursesTerminal::Impl::arm_emergency_restore(int in_fd, const termios* modes) {
  emergency.armed = 0;
  emergency.have_modes = modes != nullptr;
  if (modes != nullptr) emergency.modes = *modes;
  std::string bytes;
  for (const char* name : {"cnorm", "sgr0", "Se", "rmkx"}) {
    const char* s = tigetstr_sp(screen, name);
    if (is_string_capability(s)) bytes += without_padding(s);
  }
  emergency.length = std::min(bytes.size(), sizeof emergency.bytes);
  std::memcpy(emergency.bytes, bytes.data(), emergency.length);
  emergency.in_fd = in_fd;
  emergency.out_fd = fileno(out);
  emergency.owner = this;
  emergency.armed = 1;
}

void CursesTerminal::Impl::present(const Screen& s) {
  if (restored) return;
  set_term(screen);
  if (layout_stale || LINES != term_rows || COLS != term_cols) relayout();
  if (too_small) return;
  bool changed = draw_cells(s);
  changed = update_cursor(s) || changed;
  if (!changed) return;
  wnoutrefresh(panel);
  doupdate();
  if (pending_shape != 0) send_capability(tiparm(shape_cap, pending_shape));
  pending_shape = 0;
}

// After a size change nothing on the terminal can be trusted: clear it and repaint everything.
void CursesTerminal::Impl::relayout() {
  layout_stale = false;
  term_rows = LINES;
  term_cols = COLS;
  if (panel != nullptr) delwin(panel);
  panel = nullptr;
  shown_valid = false;
  cursor_known = false;
  werase(stdscr);
  clearok(curscr, TRUE);
  too_small = term_rows < SCREEN_ROWS || term_cols < SCREEN_COLS;
  if (!too_small) panel = newwin(SCREEN_ROWS, SCREEN_COLS, 0, 0);
  if (panel == nullptr) {
    too_small = true;
    show_size_notice();
    return;
  }
  wnoutrefresh(stdscr);
}

void CursesTerminal::Impl::show_size_notice() {
  char text[96];
  std::snprintf(text, sizeof text, "hfpanel needs an 80x25 terminal, this one is %dx%d", term_cols,
                term_rows);
  mvwaddnstr(stdscr, 0, 0, text, term_cols);
  curs_set(0);
  wnoutrefresh(stdscr);
  doupdate();
}

bool CursesTerminal::Impl::draw_cells(const Screen& s) {
  bool changed = false;
  for (int i = 0; i < SCREEN_CELLS; ++i) {
    const Cell& cell = s.cells[static_cast<size_t>(i)];
    if (shown_valid && shown[static_cast<size_t>(i)] == cell) continue;
    put_cell(i % SCREEN_COLS, i / SCREEN_COLS, cell);
    shown[static_cast<size_t>(i)] = cell;
    changed = true;
  }
  shown_valid = true;
  return changed;
}

void CursesTerminal::Impl::put_cell(int col, int row, Cell cell) {
  const CellStyle style = cell_style(cell.attr, colours);
  attr_t attrs = (style.bold ? A_BOLD : 0) | (style.blink ? A_BLINK : 0);
  if (colours == 0) {
    // Without colour: a background shows as reverse video, foreground = background as blank.
    if ((cell.attr & 0x70) != 0) attrs |= A_REVERSE;
    if ((cell.attr & 0x0F) == ((cell.attr >> 4) & 7)) cell.ch = ' ';
  }
  const short pair = colour_pair(style);
  if (utf8) {
    const wchar_t text[2] = {static_cast<wchar_t>(cp437_to_unicode(cell.ch)), L'\0'};
    cchar_t wide;
    setcchar(&wide, text, attrs, pair, nullptr);
    mvwadd_wch(panel, row, col, &wide);
    return;
  }
  const char line = cp437_line_drawing(cell.ch);
  const chtype ch = line != 0 ? NCURSES_ACS(line) : static_cast<chtype>(cp437_to_ascii(cell.ch));
  mvwaddch(panel, row, col, ch | attrs | static_cast<chtype>(COLOR_PAIR(pair)));
}

short CursesTerminal::Impl::colour_pair(const CellStyle& style) {
  if (colours == 0) return 0;
  short& pair = pairs[static_cast<size_t>(style.fg)][static_cast<size_t>(style.bg)];
  if (pair == 0 && next_pair < COLOR_PAIRS && next_pair < SHRT_MAX) {
    init_pair(next_pair, static_cast<short>(style.fg), static_cast<short>(style.bg));
    pair = next_pair++;
  }
  return pair;  // 0 (the terminal's colours) only once the terminal's pairs are used up
}

bool CursesTerminal::Impl::update_cursor(const Screen& s) {
  const int col = std::clamp(s.cursor_col, 0, SCREEN_COLS - 1);
  const int row = std::clamp(s.cursor_row, 0, SCREEN_ROWS - 1);
  const bool reshaped = !cursor_known || s.cursor != shown_shape;
  // A hidden cursor's place does not matter: leaving it wherever drawing ends saves the cursor
  // moves of every clock tick.
  const bool hidden = s.cursor == CursorShape::hidden;
  leaveok(panel, hidden ? TRUE : FALSE);
  const bool moved = !hidden && (!cursor_known || col != shown_col || row != shown_row);
  if (reshaped) apply_cursor_shape(s.cursor);
  cursor_known = true;
  shown_shape = s.cursor;
  shown_col = col;
  shown_row = row;
  wmove(panel, row, col);  // drawing moved the window's cursor; put it where the model has it
  return reshaped || moved;
}

// Hidden: curs_set(0). Underline: the normal cursor; block: the very visible one (a block on the
// Linux console). Where terminfo has the Ss capability the exact shape is set as well.
void CursesTerminal::Impl::apply_cursor_shape(CursorShape shape) {
  switch (shape) {
    case CursorShape::hidden:
      curs_set(0);
      break;
    case CursorShape::underline:
      curs_set(1);
      send_shape(DECSCUSR_BLINKING_UNDERLINE);
      break;
    case CursorShape::visible_block:
      if (curs_set(2) == ERR) curs_set(1);
      send_shape(DECSCUSR_BLINKING_BLOCK);
      break;
  }
}

void CursesTerminal::Impl::send_shape(int decscusr) {
  if (shape_cap == nullptr) return;
  pending_shape = decscusr;
  shape_sent = true;
}

// Writes a capability of our own straight to the terminal, when ncurses has flushed its output
// (doupdate, curs_set and keypad do); putp would write to stdout, not to this terminal.
void CursesTerminal::Impl::send_capability(const char* cap) {
  const std::string bytes = without_padding(cap);
  write_all(fileno(out), bytes.data(), bytes.size());
}

// Takes every key ncurses has, without waiting. A lone Escape is held for ESCAPE_HOLD_MS in case
// F1..F10 follows (Escape, then F7 is Alt+F7); the loop's wait honours ms_until_held_key().
void CursesTerminal::Impl::pull_keys() {
  for (;;) {
    const int code = wgetch(input);
    if (code == ERR) break;
    take_key(code);
  }
  if (escape_held && monotonic_ms() >= escape_deadline_ms) {
    escape_held = false;
    push(PcKey::plain(PC_ESCAPE));
  }
}

// Queues the PC bytes of one ncurses key; true when it is an Escape that is now held.
bool CursesTerminal::Impl::take_key(int code) {
  if (code == KEY_RESIZE) {
    layout_stale = true;
    return false;
  }
  const PcKey key = pc_key_for_curses(code);
  if (escape_held) {
    escape_held = false;
    if (const PcKey alt = alt_after_escape(key); alt.size > 0) {
      push(alt);
      return false;
    }
    push(PcKey::plain(PC_ESCAPE));
  }
  if (key == PcKey::plain(PC_ESCAPE)) {
    escape_held = true;
    escape_deadline_ms = monotonic_ms() + ESCAPE_HOLD_MS;
    return true;
  }
  push(key);
  return false;
}

void CursesTerminal::Impl::restore() {
  if (restored) return;
  restored = true;
  set_term(screen);
  if (shape_sent && shape_reset_cap != nullptr) send_capability(shape_reset_cap);
  endwin();
}

CursesTerminal::CursesTerminal(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CursesTerminal::~CursesTerminal() = default;

std::unique_ptr<CursesTerminal> CursesTerminal::open(int in_fd, int out_fd, const char* term_type,
                                                     std::string& error) {
  use_locale_of_environment();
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
  return fileno(impl_->in);
}

void CursesTerminal::present(const Screen& screen) {
  impl_->present(screen);
}

bool CursesTerminal::key_waiting() {
  if (!impl_->keys.empty()) return true;
  if (impl_->restored) return false;
  set_term(impl_->screen);
  impl_->pull_keys();
  return !impl_->keys.empty();
}

int CursesTerminal::ms_until_held_key() {
  if (!impl_->escape_held) return -1;
  return static_cast<int>(std::max<int64_t>(0, impl_->escape_deadline_ms - monotonic_ms()));
}

uint8_t CursesTerminal::read_key_byte() {
  if (impl_->keys.empty()) return 0;
  const uint8_t b = impl_->keys.front();
  impl_->keys.pop_front();
  return b;
}

void CursesTerminal::unread_key_bytes(const std::vector<uint8_t>& bytes) {
  impl_->keys.insert(impl_->keys.begin(), bytes.begin(), bytes.end());
}

void CursesTerminal::restore() {
  impl_->restore();
}

void CursesTerminal::suspend() {
  if (impl_->restored) return;
  set_term(impl_->screen);
  if (impl_->shape_sent && impl_->shape_reset_cap != nullptr)
    impl_->send_capability(impl_->shape_reset_cap);
  endwin();
}

// The terminal's contents and modes are whatever they became meanwhile: the next refresh puts
// the program's modes back (ncurses does that after endwin), and a new layout repaints it all.
void CursesTerminal::resume() {
  if (impl_->restored) return;
  impl_->layout_stale = true;
}

void CursesTerminal::emergency_restore() {
  if (emergency.armed == 0) return;
  if (emergency.have_modes) tcsetattr(emergency.in_fd, TCSANOW, &emergency.modes);
  write_all(emergency.out_fd, emergency.bytes, emergency.length);
}

}  // namespace hf
