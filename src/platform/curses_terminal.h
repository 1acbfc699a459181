// The full-screen terminal on ncurses: sends what changed in the screen model, shows the cursor,
// and turns the terminal's keys into PC key bytes. The only part of the program that uses ncurses.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/platform.h"

namespace hf {

// After a lone Escape, how long a function key may take to follow and make it Alt+Fn; the Escape
// itself is delivered when the time is up, without the keyboard read ever waiting for it.
constexpr int ESCAPE_HOLD_MS = 500;

// How an attribute byte is shown: curses colour numbers, and bold where the terminal has fewer
// than 16 colours and shows the bright foregrounds as bold base colours.
struct CellStyle {
  int fg = 0;
  int bg = 0;
  bool bold = false;
  bool blink = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// The style of attribute `attr` on a terminal with `colours` colours.
CellStyle cell_style(uint8_t attr, int colours);

class CursesTerminal final : public Terminal {
 public:
  // Takes over the terminal on in_fd/out_fd (a tty; nullptr term_type means $TERM). Returns
  // nullptr with `error` set when the terminal type is unknown or ncurses cannot start.
  static std::unique_ptr<CursesTerminal> open(int in_fd, int out_fd, const char* term_type,
                                              std::string& error);
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // The descriptor to wait on for keys.
  int input_fd() const;

  void present(const Screen& screen) override;
  bool key_waiting() override;
  int ms_until_held_key() override;
  uint8_t read_key_byte() override;
  void unread_key_bytes(const std::vector<uint8_t>& bytes) override;
  void restore() override;

  // Job control: suspend() gives the terminal back as restore() does, but for a while; resume()
  // takes it again, and the next present() clears the terminal and draws everything anew.
  void suspend();
  void resume();

  // For a crash handler: puts back the terminal modes found at open() and shows the cursor with
  // plain attributes. Async-signal-safe (tcsetattr and write of bytes prepared at open()).
  static void emergency_restore();

  struct Impl;

 private:
  explicit CursesTerminal(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace hf
