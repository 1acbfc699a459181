// The full-screen terminal over terminfo: sends what changed in the screen model, shows the
// cursor, and turns the terminal's keys into PC key bytes. The only part of the program that uses
// the terminal database of ncurses.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/screen.h"
#include "io/platform.h"

namespace hf {

// How an attribute byte is shown: colour numbers (ANSI order, 8..15 the bright ones), and bold
// where the terminal has fewer than 16 colours and shows the bright foregrounds as bold.
struct CellStyle {
  int fg = 0;
  int bg = 0;
  bool bold = false;
  bool blink = false;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// The style of attribute `attr` on a terminal with `colours` colours.
CellStyle cell_style(uint8_t attr, int colours);

// What a terminal of `rows` rows shows on its row `screen_row`: the model row of the same number,
// except on a terminal of 24 rows, whose last row shows the messages of model row 24 while the
// prompt row 23 is blank (no prompt, nor what one left). -1 for a row the panel does not use.
int model_row_shown(const Screen& screen, int rows, int screen_row);

class CursesTerminal final : public Terminal {
 public:
  // Takes over the terminal on in_fd/out_fd (a tty; nullptr term_type means $TERM). Returns
  // nullptr with `error` set when the terminal type is unknown.
  static std::unique_ptr<CursesTerminal> open(int in_fd, int out_fd, const char* term_type,
                                              std::string& error);
  ~CursesTerminal() override;
  CursesTerminal(const CursesTerminal&) = delete;
  CursesTerminal& operator=(const CursesTerminal&) = delete;

  // The descriptor to wait on for keys.
  int input_fd() const;

  // Builds everything that changed (cells, attributes, cursor) into one buffer and sends it with
  // one write(). While the panel cannot be shown (a terminal smaller than 80x24, or one that
  // cannot place the cursor) a notice says so instead.
  void present(const Screen& screen) override;
  // While the panel cannot be shown, every key but F10 (Esc 0 included) is dropped as it comes.
  bool key_waiting() override;
  int ms_until_held_key() override;
  uint8_t read_key_byte() override;
  // A paste is never keys: bracketed paste is on while the panel has the terminal (where the
  // terminal has the mode), and a burst of bytes too fast to be typed is a paste as well.
  bool paste_waiting() override;
  std::string take_paste() override;
  void unread_key_bytes(const std::vector<uint8_t>& bytes) override;
  void restore() override;

  // For a suspension (job control): the terminal as it was found, then taken over again with
  // the whole panel sent afresh by the next present().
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
