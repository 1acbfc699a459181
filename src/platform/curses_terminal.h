// The full-screen terminal over terminfo: sends what changed in the screen model, shows the
// cursor, and turns the terminal's keys into PC key bytes. The only part of the program that uses
// the terminal database of ncurses.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/screen.h"
#include "io/platform.h"
#include "platform/screen_renderer.h"  // cell_style, model_row_shown

namespace hf {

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
  // What the main loop's wait found on input_fd: a pass after a wait that found nothing does not
  // read the terminal.
  void input_seen(bool ready);
  // The clock of the keys, in milliseconds: when bytes came (a lone Escape held, a burst that is
  // a paste) and how long the wait may be (ms_until_held_key). The program gives the main loop's
  // turn clock, read once a turn; without it, the monotonic clock.
  void set_key_clock(std::function<int64_t()> now_ms);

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
