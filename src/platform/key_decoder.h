// The decoding of what a terminal sends into PC key bytes: an ordinary key is its
// byte, an extended key is 0 followed by the PC scan code. Pure tables and functions, no I/O.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/key_codes.h"

namespace hf {

// One key as PC key bytes: none (a key without a PC code), one ordinary byte, or 0 + scan code.
struct PcKey {
  uint8_t size = 0;
  uint8_t bytes[2] = {0, 0};

  static constexpr PcKey none() { return {}; }
  static constexpr PcKey plain(uint8_t b) { return {1, {b, 0}}; }
  static constexpr PcKey extended(uint8_t scan) { return {2, {0, scan}}; }
  constexpr bool is_extended() const { return size == 2; }
  friend constexpr bool operator==(const PcKey&, const PcKey&) = default;
};

// An ordinary byte from the terminal: CR and LF are Enter, DEL and BS are Backspace, NUL is the
// PC's Ctrl+2 (0, 3); every other byte stands for itself.
constexpr PcKey pc_key_for_byte(uint8_t b) {
  switch (b) {
    case 0x00:
      return PcKey::extended(SCAN_CTRL_2);
    case '\n':
      return PcKey::plain(PC_ENTER);
    case 0x7F:
      return PcKey::plain(PC_BACKSPACE);
    default:
      return PcKey::plain(b);
  }
}

// Function key n (1..12), plain or with Alt; PcKey::none() for any other n.
constexpr PcKey pc_function_key(int n, bool alt) {
  if (n < 1 || n > 12) return PcKey::none();
  if (n >= 11)
    return PcKey::extended(static_cast<uint8_t>((alt ? SCAN_ALT_F11 : SCAN_F11) + n - 11));
  return PcKey::extended(static_cast<uint8_t>((alt ? SCAN_ALT_F1 : SCAN_F1) + n - 1));
}

// An escape sequence that a terminal sends for an extended key.
struct KeySequence {
  std::string_view bytes;
  PcKey key;
};

// The sequences of the common terminals: xterm and its descendants in both cursor-key modes,
// VT220, rxvt and the Linux console; Alt+F1..F12 in the xterm modifier form.
inline constexpr KeySequence TERMINAL_KEY_SEQUENCES[] = {
    {"\x1bOP", pc_function_key(1, false)},        {"\x1bOQ", pc_function_key(2, false)},
    {"\x1bOR", pc_function_key(3, false)},        {"\x1bOS", pc_function_key(4, false)},
    {"\x1b[11~", pc_function_key(1, false)},      {"\x1b[12~", pc_function_key(2, false)},
    {"\x1b[13~", pc_function_key(3, false)},      {"\x1b[14~", pc_function_key(4, false)},
    {"\x1b[[A", pc_function_key(1, false)},       {"\x1b[[B", pc_function_key(2, false)},
    {"\x1b[[C", pc_function_key(3, false)},       {"\x1b[[D", pc_function_key(4, false)},
    {"\x1b[[E", pc_function_key(5, false)},       {"\x1b[15~", pc_function_key(5, false)},
    {"\x1b[17~", pc_function_key(6, false)},      {"\x1b[18~", pc_function_key(7, false)},
    {"\x1b[19~", pc_function_key(8, false)},      {"\x1b[20~", pc_function_key(9, false)},
    {"\x1b[21~", pc_function_key(10, false)},     {"\x1b[23~", pc_function_key(11, false)},
    {"\x1b[24~", pc_function_key(12, false)},     {"\x1b[1;3P", pc_function_key(1, true)},
    {"\x1b[1;3Q", pc_function_key(2, true)},      {"\x1b[1;3R", pc_function_key(3, true)},
    {"\x1b[1;3S", pc_function_key(4, true)},      {"\x1b[15;3~", pc_function_key(5, true)},
    {"\x1b[17;3~", pc_function_key(6, true)},     {"\x1b[18;3~", pc_function_key(7, true)},
    {"\x1b[19;3~", pc_function_key(8, true)},     {"\x1b[20;3~", pc_function_key(9, true)},
    {"\x1b[21;3~", pc_function_key(10, true)},    {"\x1b[23;3~", pc_function_key(11, true)},
    {"\x1b[24;3~", pc_function_key(12, true)},    {"\x1b[A", PcKey::extended(SCAN_UP)},
    {"\x1bOA", PcKey::extended(SCAN_UP)},         {"\x1b[B", PcKey::extended(SCAN_DOWN)},
    {"\x1bOB", PcKey::extended(SCAN_DOWN)},       {"\x1b[C", PcKey::extended(SCAN_RIGHT)},
    {"\x1bOC", PcKey::extended(SCAN_RIGHT)},      {"\x1b[D", PcKey::extended(SCAN_LEFT)},
    {"\x1bOD", PcKey::extended(SCAN_LEFT)},       {"\x1b[H", PcKey::extended(SCAN_HOME)},
    {"\x1bOH", PcKey::extended(SCAN_HOME)},       {"\x1b[1~", PcKey::extended(SCAN_HOME)},
    {"\x1b[7~", PcKey::extended(SCAN_HOME)},      {"\x1b[F", PcKey::extended(SCAN_END)},
    {"\x1bOF", PcKey::extended(SCAN_END)},        {"\x1b[4~", PcKey::extended(SCAN_END)},
    {"\x1b[8~", PcKey::extended(SCAN_END)},       {"\x1b[5~", PcKey::extended(SCAN_PAGE_UP)},
    {"\x1b[6~", PcKey::extended(SCAN_PAGE_DOWN)}, {"\x1b[2~", PcKey::extended(SCAN_INSERT)},
    {"\x1b[3~", PcKey::extended(SCAN_DELETE)},    {"\x1b[E", PcKey::extended(SCAN_CENTER)},
    {"\x1bOE", PcKey::extended(SCAN_CENTER)},     {"\x1b[G", PcKey::extended(SCAN_CENTER)},
    {"\x1b[Z", PcKey::extended(SCAN_SHIFT_TAB)},
};

// The Alt (Meta) form of a key: Alt+F1..F12, the cursor keys with Alt, and Alt with a printable
// key as the PC reports it (the scan code of the key's place on a US keyboard, whether shifted or
// not: Alt+t and Alt+T are both 0, 20). An Alt form stays itself. PcKey::none() for keys the PC
// has no Alt form of.
PcKey pc_alt_key(const PcKey& key);

// How long the bytes of one key may take to follow each other (an escape sequence over a slow or
// busy link), and how long a lone Escape waits for a key to make Alt with it (Escape, then F7 is
// Alt+F7; Escape, then 1 is F1). When the time is up the Escape is a key of its own, and what is
// pending of a sequence is dropped.
constexpr int KEY_SEQUENCE_WAIT_MS = 500;
// After a sequence ran out of time, the rest of it that still arrives within this time of its last
// byte is dropped as well, never taken as letters.
constexpr int KEY_TAIL_MS = 1500;

// Pasted text is never keys. A terminal in bracketed-paste mode sends it between these two
// sequences; without the mode, more key bytes than PASTE_BURST_BYTES in one read (far more than
// any key or a held-down key gives) are a paste as well, and so is what follows them with gaps
// shorter than PASTE_GAP_MS. A bracketed paste whose end never comes ends after PASTE_END_WAIT_MS
// without a byte. Of a paste, its first PASTE_KEPT_BYTES are kept.
inline constexpr std::string_view PASTE_START = "\x1b[200~";
inline constexpr std::string_view PASTE_END = "\x1b[201~";
constexpr size_t PASTE_BURST_BYTES = 48;
constexpr int PASTE_GAP_MS = 300;
constexpr int PASTE_END_WAIT_MS = 3000;
constexpr size_t PASTE_KEPT_BYTES = 1024;
// Not a PC key: the decoder's mark of a paste among the key bytes it gives (PC_EXTENDED, then
// this); the pasted text itself is taken with take_paste(). No PC key has this scan code.
constexpr uint8_t SCAN_PASTE = 0xFF;

// Turns the bytes a terminal sends into PC key bytes, as they arrive: an escape sequence as its
// key (the table above, the terminal's own key strings, and the xterm modifier forms), Escape then
// a key as that key's Alt form, Escape then a digit as F1..F9 and F10 (for terminals that take
// the function keys), a byte with the eighth bit set (or, in UTF-8, U+00A0..U+00FE) as Alt with
// the character of its low seven bits, any other byte as pc_key_for_byte makes it. Sequences
// that name no PC key, and non-ASCII characters, give no key. Pure: the caller passes the time.
class KeyDecoder {
 public:
  // `extra`: sequences of this terminal type (from its terminfo entry), taken before the table's.
  explicit KeyDecoder(bool utf8 = false, const std::vector<KeySequence>& extra = {});
  // Takes one byte that arrived at now_ms; the keys it completes are appended to `out`, and so is
  // the mark of a paste that it ends.
  void feed(uint8_t byte, int64_t now_ms, std::vector<uint8_t>& out);
  // Takes what one read of the terminal delivered: as feed() byte by byte, except that more than
  // PASTE_BURST_BYTES key bytes are a paste.
  void feed_read(std::string_view bytes, int64_t now_ms, std::vector<uint8_t>& out);
  // Settles what waited KEY_SEQUENCE_WAIT_MS or longer: a lone Escape becomes its key, the rest
  // of a sequence is dropped; and ends a paste that has been quiet for its time.
  void expire(int64_t now_ms, std::vector<uint8_t>& out);
  // The time at which expire() has something to settle, or -1.
  int64_t deadline() const;
  bool holding() const { return !pending_.empty() || paste_ != Paste::none; }
  // The text of the oldest paste whose mark was given and not yet taken (empty when none).
  std::string take_paste();

  struct OwnedSequence {
    std::string bytes;
    PcKey key;
  };
  enum class Tail : uint8_t { none, after_escape, sequence, sequence_or_bracket, final_byte };

 private:
  void settle(std::vector<uint8_t>& out);
  void take(uint8_t byte, int64_t now_ms, std::vector<uint8_t>& out);
  bool drops_as_tail(uint8_t byte, int64_t now_ms);
  enum class Paste : uint8_t { none, burst, bracketed };
  void start_paste(Paste kind);
  void paste_byte(uint8_t byte, std::vector<uint8_t>& out);
  void keep_pasted(std::string_view bytes);
  void end_paste(std::vector<uint8_t>& out);
  int paste_wait_ms() const { return paste_ == Paste::burst ? PASTE_GAP_MS : PASTE_END_WAIT_MS; }

  bool utf8_;
  std::vector<OwnedSequence> extra_;
  std::string pending_;
  int64_t last_ms_ = 0;
  Tail tail_ = Tail::none;
  Paste paste_ = Paste::none;
  size_t marker_matched_ = 0;        // bytes of the marker that the paste watches for seen so far
  std::string pasted_;               // of the paste going on
  std::vector<std::string> pastes_;  // ended, their marks given, not yet taken
};

// Decodes what one key press (or a few typed ahead) delivered at once, as a KeyDecoder does when
// no byte waits: a lone Escape at the end is the Escape key.
std::vector<uint8_t> decode_terminal_bytes(std::string_view bytes, bool utf8 = false);

}  // namespace hf
