// Raw terminal bytes to PC key bytes: the sequences of the common terminals, Alt in its Escape and
// eighth-bit forms, Escape + digit for the function keys, and the bytes of one key spread over
// time as a slow link delivers them.
#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hf {
namespace {

using Bytes = std::vector<uint8_t>;

struct DecodeCase {
  const char* name;
  std::string input;
  Bytes expected;
};

const DecodeCase decode_cases[] = {
    {"letter", "a", {'a'}},
    {"two letters typed ahead", "ab", {'a', 'b'}},
    {"carriage return is Enter", "\r", {0x0D}},
    {"line feed is Enter", "\n", {0x0D}},
    {"DEL is Backspace", "\x7f", {0x08}},
    {"BS is Backspace", "\x08", {0x08}},
    {"NUL is Ctrl+2", std::string(1, '\0'), {0, 3}},
    {"Ctrl-S is a byte like others", "\x13", {0x13}},
    {"lone Escape", "\x1b", {0x1B}},
    {"two Escapes", "\x1b\x1b", {0x1B, 0x1B}},
    {"F1 xterm", "\x1bOP", {0, 59}},
    {"F4 xterm", "\x1bOS", {0, 62}},
    {"F1 vt220", "\x1b[11~", {0, 59}},
    {"F1 Linux console", "\x1b[[A", {0, 59}},
    {"F5 Linux console", "\x1b[[E", {0, 63}},
    {"F5", "\x1b[15~", {0, 63}},
    {"F7", "\x1b[18~", {0, 65}},
    {"F10", "\x1b[21~", {0, 68}},
    {"F11", "\x1b[23~", {0, 133}},
    {"F12", "\x1b[24~", {0, 134}},
    {"Up normal mode", "\x1b[A", {0, 72}},
    {"Up application mode", "\x1bOA", {0, 72}},
    {"Down", "\x1b[B", {0, 80}},
    {"Home vt220", "\x1b[1~", {0, 71}},
    {"End xterm", "\x1b[F", {0, 79}},
    {"Delete", "\x1b[3~", {0, 83}},
    {"eight-bit CSI Up",
     "\x9b"
     "A",
     {0, 72}},
    // Alt with function and cursor keys, in the modifier form and as an Escape before the key.
    {"Alt+F1 modifier form", "\x1b[1;3P", {0, 104}},
    {"Alt+F7 modifier form", "\x1b[18;3~", {0, 110}},
    {"Meta+F7 modifier form", "\x1b[18;9~", {0, 110}},
    {"Alt+F12 modifier form", "\x1b[24;3~", {0, 140}},
    {"Alt+Up modifier form", "\x1b[1;3A", {0, 152}},
    {"Escape then F7 is Alt+F7", "\x1b\x1b[18~", {0, 110}},
    {"Escape then F1 is Alt+F1", "\x1b\x1bOP", {0, 104}},
    {"Escape then F11 is Alt+F11", "\x1b\x1b[23~", {0, 139}},
    {"Escape then Up is Alt+Up, not Up", "\x1b\x1b[A", {0, 152}},
    // Alt with printable keys, in the Escape form (tmux, xterm's default).
    {"Alt+t is not T", "\x1bt", {0, 20}},
    {"Alt+T", "\x1bT", {0, 20}},
    {"Alt+l", "\x1bl", {0, 38}},
    {"Alt+p", "\x1bp", {0, 25}},
    {"Alt+s", "\x1bs", {0, 31}},
    {"Alt+a",
     "\x1b"
     "a",
     {0, 30}},
    {"Alt+semicolon", "\x1b;", {0, 39}},
    {"Alt+question mark", "\x1b?", {0, 53}},
    {"Alt+space", "\x1b ", {0, 57}},
    {"Alt+Enter", "\x1b\r", {0, 28}},
    {"Alt+Backspace", "\x1b\x7f", {0, 14}},
    {"Ctrl+Alt+t", "\x1b\x14", {0, 20}},
    {"Escape, Alt+x", "\x1b\x1bx", {0, 45}},
    // Escape then a digit: the function keys for terminals that take them.
    {"Esc 1 is F1",
     "\x1b"
     "1",
     {0, 59}},
    {"Esc 7 is F7",
     "\x1b"
     "7",
     {0, 65}},
    {"Esc 9 is F9",
     "\x1b"
     "9",
     {0, 67}},
    {"Esc 0 is F10",
     "\x1b"
     "0",
     {0, 68}},
    {"Esc Esc 7 is Alt+F7",
     "\x1b\x1b"
     "7",
     {0, 110}},
    // Alt in the eighth-bit form, outside UTF-8.
    {"Meta+t as eighth bit", "\xf4", {0, 20}},
    {"Meta+1 as eighth bit", "\xb1", {0, 120}},
    {"a C1 control byte", "\x85", {}},
    // What names no PC key.
    {"Ctrl+Up has no PC code here", "\x1b[1;5A", {}},
    {"unknown sequence dropped, next key kept", "\x1b[299~z", {'z'}},
    {"unknown Linux console sequence", "\x1b[[Zq", {'q'}},
    {"sequence cut short", "\x1b[1;", {}},
    {"sequence broken by a control byte", "\x1b[1\r", {0x0D}},
    {"rxvt Shift+F1", "\x1b[23$q", {'q'}},
    {"Alt with a non-ASCII byte", "\x1b\xe9z", {'z'}},
    {"F1 then a letter", "\x1bOPq", {0, 59, 'q'}},
};

TEST(DecodeTerminalBytes, MapsSequencesAndBytesToPcKeys) {
  for (const DecodeCase& c : decode_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_terminal_bytes(c.input), c.expected);
  }
}

TEST(DecodeTerminalBytes, Utf8MetaFormsAndCharacters) {
  const DecodeCase cases[] = {
      {"Meta+t as U+00F4", "\xc3\xb4", {0, 20}},
      {"Meta+i as U+00E9", "\xc3\xa9", {0, 23}},
      {"a character beyond U+00FF gives nothing",
       "\xe2\x82\xac"
       "b",
       {'b'}},
      {"a lead byte without its rest is a Meta byte", "\xf4x", {0, 20, 'x'}},
      {"a stray continuation byte", "\xb1", {0, 120}},
      {"ASCII unchanged", "t", {'t'}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_terminal_bytes(c.input, true), c.expected);
  }
}

// Longest match: no entry may be shadowed by a shorter one that starts it (ESC [ 1 ~ against
// ESC [ 1 ; 3 P, ESC [ 1 1 ~), and an Escape before any entry makes it its Alt form.
TEST(DecodeTerminalBytes, EveryTableSequenceDecodesToItsKey) {
  for (const KeySequence& s : TERMINAL_KEY_SEQUENCES) {
    SCOPED_TRACE(std::string(s.bytes.substr(1)));
    const Bytes key(s.key.bytes, s.key.bytes + s.key.size);
    EXPECT_EQ(decode_terminal_bytes(s.bytes), key);
    const PcKey alt = pc_alt_key(s.key);
    EXPECT_EQ(decode_terminal_bytes(std::string("\x1b") + std::string(s.bytes)),
              Bytes(alt.bytes, alt.bytes + alt.size));
  }
}

// Alt with any printable key is an extended key with a scan code, never the key itself, and
// never one that an unmodified key has (so no binding of a plain key is reached by Alt).
TEST(PcAltKey, EveryPrintableHasAnAltFormOfItsOwn) {
  const uint8_t plain_scans[] = {
      SCAN_F1,     SCAN_F1 + 1, SCAN_F1 + 2, SCAN_F1 + 3, SCAN_F1 + 4, SCAN_F1 + 5,   SCAN_F1 + 6,
      SCAN_F1 + 7, SCAN_F1 + 8, SCAN_F10,    SCAN_UP,     SCAN_DOWN,   SCAN_LEFT,     SCAN_RIGHT,
      SCAN_HOME,   SCAN_END,    SCAN_F11,    SCAN_F12,    SCAN_CTRL_2, SCAN_SHIFT_TAB};
  for (int c = 0x20; c < 0x7F; ++c) {
    SCOPED_TRACE(static_cast<char>(c));
    const PcKey alt = pc_alt_key(PcKey::plain(static_cast<uint8_t>(c)));
    ASSERT_TRUE(alt.is_extended());
    EXPECT_NE(alt.bytes[1], 0);
    for (uint8_t scan : plain_scans) EXPECT_NE(alt.bytes[1], scan);
    EXPECT_EQ(pc_alt_key(alt), alt) << "an Alt form stays itself";
  }
  EXPECT_EQ(pc_alt_key(PcKey::plain('q')), PcKey::extended(16));
  EXPECT_EQ(pc_alt_key(PcKey::plain('M')), PcKey::extended(50));
  EXPECT_EQ(pc_alt_key(PcKey::plain('!')), PcKey::extended(120)) << "Shift+1";
  EXPECT_EQ(pc_alt_key(PcKey::plain('0')), PcKey::extended(129));
  EXPECT_EQ(pc_alt_key(pc_function_key(7, false)), PcKey::extended(SCAN_ALT_F7));
  EXPECT_EQ(pc_alt_key(pc_function_key(10, false)), PcKey::extended(SCAN_ALT_F10));
  EXPECT_EQ(pc_alt_key(PcKey::extended(SCAN_DOWN)), PcKey::extended(SCAN_ALT_DOWN));
  EXPECT_EQ(pc_alt_key(PcKey::extended(SCAN_CENTER)), PcKey::none());
  EXPECT_EQ(pc_alt_key(PcKey::none()), PcKey::none());
}

// Bytes as a slow link delivers them: each group at its time in ms. Before each group the decoder
// is given its deadline if that has passed, as the main loop wakes for it; at the end it is let
// run out.
struct Arrival {
  int64_t at;
  std::string bytes;
};
struct TimedCase {
  const char* name;
  std::vector<Arrival> arrivals;
  Bytes expected;
};

Bytes decode_over_time(const std::vector<Arrival>& arrivals, bool utf8 = false) {
  KeyDecoder d(utf8);
  Bytes out;
  for (const Arrival& a : arrivals) {
    if (d.deadline() >= 0 && d.deadline() <= a.at) d.expire(d.deadline(), out);
    for (char c : a.bytes) d.feed(static_cast<uint8_t>(c), a.at, out);
  }
  if (d.deadline() >= 0) d.expire(d.deadline(), out);
  EXPECT_EQ(d.deadline(), -1);
  return out;
}

TEST(KeyDecoder, SequencesSpreadOverTime) {
  const TimedCase cases[] = {
      {"F1 with 250 ms between bytes", {{0, "\x1b"}, {250, "O"}, {500, "P"}}, {0, 59}},
      {"Up with 300 ms between bytes", {{0, "\x1b"}, {300, "["}, {600, "A"}}, {0, 72}},
      {"F7 one byte every 300 ms",
       {{0, "\x1b"}, {300, "["}, {600, "1"}, {900, "8"}, {1200, "~"}},
       {0, 65}},
      {"Linux F1 slowly", {{0, "\x1b"}, {300, "["}, {600, "["}, {900, "A"}}, {0, 59}},
      {"Alt+F7 modifier form slowly", {{0, "\x1b[18"}, {300, ";3"}, {600, "~"}}, {0, 110}},
      {"Escape, then F7 a moment later", {{0, "\x1b"}, {400, "\x1b[18~"}}, {0, 110}},
      {"Escape, then F7 too late", {{0, "\x1b"}, {600, "\x1b[18~"}}, {0x1B, 0, 65}},
      {"Escape, then 7 a moment later", {{0, "\x1b"}, {450, "7"}}, {0, 65}},
      {"Escape, then 7 too late", {{0, "\x1b"}, {700, "7"}}, {0x1B, '7'}},
      {"Escape, then t too late", {{0, "\x1b"}, {700, "t"}}, {0x1B, 't'}},
      {"SS3 tail after the wait dropped", {{0, "\x1bO"}, {700, "P"}, {3000, "t"}}, {'t'}},
      {"CSI tail after the wait dropped",
       {{0, "\x1b[1"}, {10, "5"}, {800, "~"}, {900, "a"}},
       {'a'}},
      {"Alt+F7 tail after the wait dropped", {{0, "\x1b[18"}, {700, ";3~"}, {800, "b"}}, {'b'}},
      {"Up's tail after a lone Escape dropped", {{0, "\x1b"}, {700, "[A"}}, {0x1B}},
      {"Linux tail after ESC [ dropped", {{0, "\x1b["}, {700, "[A"}, {800, "m"}}, {'m'}},
      {"a key long after a tail is a key", {{0, "\x1b["}, {5000, "A"}}, {'A'}},
      {"keys between sequences", {{0, "a\x1b"}, {200, "OP"}, {300, "b"}}, {'a', 0, 59, 'b'}},
  };
  for (const TimedCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_over_time(c.arrivals), c.expected);
  }
}

TEST(KeyDecoder, Utf8CharacterSplitOverTime) {
  EXPECT_EQ(decode_over_time({{0, "\xc3"}, {300, "\xb4"}}, true), (Bytes{0, 20}));
  EXPECT_EQ(decode_over_time({{0, "\xc3"}, {700, "t"}}, true), (Bytes{0, 46, 't'}))
      << "a lead byte left alone is a Meta byte (0xC3: Alt+C)";
}

TEST(KeyDecoder, HoldsOnlyWhileASequenceIsOpen) {
  KeyDecoder d;
  Bytes out;
  EXPECT_EQ(d.deadline(), -1);
  d.feed('x', 100, out);
  EXPECT_EQ(d.deadline(), -1);
  d.feed(0x1B, 200, out);
  EXPECT_TRUE(d.holding());
  EXPECT_EQ(d.deadline(), 200 + KEY_SEQUENCE_WAIT_MS);
  d.expire(200 + KEY_SEQUENCE_WAIT_MS - 1, out);
  EXPECT_EQ(out, (Bytes{'x'})) << "not before its time";
  d.expire(200 + KEY_SEQUENCE_WAIT_MS, out);
  EXPECT_EQ(out, (Bytes{'x', 0x1B}));
  EXPECT_FALSE(d.holding());
}

TEST(KeyDecoder, TerminalsOwnKeyStringsComeFirst) {
  const std::vector<KeySequence> extra = {{"\x1b[M", pc_function_key(9, false)},
                                          {"\x1b[25~", pc_function_key(11, false)}};
  KeyDecoder d(false, extra);
  Bytes out;
  for (char c : std::string("\x1b[M\x1b[25~\x1b[A")) d.feed(static_cast<uint8_t>(c), 0, out);
  EXPECT_EQ(out, (Bytes{0, 67, 0, 133, 0, 72}));
}

TEST(PcKeyCodes, FunctionKeys) {
  EXPECT_EQ(pc_function_key(1, false), PcKey::extended(59));
  EXPECT_EQ(pc_function_key(10, false), PcKey::extended(68));
  EXPECT_EQ(pc_function_key(11, false), PcKey::extended(133));
  EXPECT_EQ(pc_function_key(12, false), PcKey::extended(134));
  EXPECT_EQ(pc_function_key(7, true), PcKey::extended(110));
  EXPECT_EQ(pc_function_key(11, true), PcKey::extended(139));
  EXPECT_EQ(pc_function_key(0, false), PcKey::none());
  EXPECT_EQ(pc_function_key(13, false), PcKey::none());
}

// Reads as the terminal delivers them (each at its time in ms), through feed_read; the deadline is
// served before each read, and let run out at the end. The pastes' texts are taken as their marks
// come out.
struct Decoded {
  Bytes keys;
  std::vector<std::string> pastes;
};

Decoded decode_reads(const std::vector<Arrival>& reads) {
  KeyDecoder d;
  Decoded got;
  auto take = [&](const Bytes& out) {
    for (size_t i = 0; i < out.size(); ++i) {
      got.keys.push_back(out[i]);
      if (out[i] != 0) continue;
      got.keys.push_back(out[++i]);
      if (out[i] == SCAN_PASTE) got.pastes.push_back(d.take_paste());
    }
  };
  for (const Arrival& a : reads) {
    Bytes out;
    if (d.deadline() >= 0 && d.deadline() <= a.at) d.expire(d.deadline(), out);
    d.feed_read(a.bytes, a.at, out);
    take(out);
  }
  Bytes out;
  if (d.deadline() >= 0) d.expire(d.deadline(), out);
  take(out);
  EXPECT_FALSE(d.holding());
  EXPECT_EQ(d.take_paste(), "") << "every paste's text goes with its mark";
  return got;
}

std::string repeated(const std::string& piece, size_t times) {
  std::string s;
  for (size_t i = 0; i < times; ++i) s += piece;
  return s;
}

const Bytes PASTED = {0, SCAN_PASTE};

TEST(KeyDecoderPaste, PastedBytesAreNeverKeys) {
  const std::string up_keys = repeated("\x1b[A", 16);  // 48 bytes: a key held down, not a paste
  const std::string burst = repeated("tTp", 17);       // 51 bytes at once
  Bytes up_pressed;
  for (int i = 0; i < 16; ++i) up_pressed.insert(up_pressed.end(), {0, SCAN_UP});
  struct Case {
    const char* name;
    std::vector<Arrival> reads;
    Bytes keys;
    std::vector<std::string> pastes;
  } const cases[] = {
      {"bracketed, one read", {{0, "\x1b[200~t\r14.1\x1b[201~"}}, PASTED, {"t\r14.1"}},
      {"bracketed between keys",
       {{0, "a\x1b[200~tx\x1b[201~b"}},
       {'a', 0, SCAN_PASTE, 'b'},
       {"tx"}},
      {"bracketed over reads, markers cut",
       {{0, "\x1b[2"}, {10, "00~t"}, {20, "T\x1b[20"}, {30, "1~"}, {40, "v"}},
       {0, SCAN_PASTE, 'v'},
       {"tT"}},
      {"marker look-alikes inside are text",
       {{0, "\x1b[200~a\x1b[20x\x1b\x1b[201~"}},
       PASTED,
       {"a\x1b[20x\x1b"}},
      {"bracketed, larger than a burst",
       {{0, "\x1b[200~" + burst + "\x1b[201~t"}},
       {0, SCAN_PASTE, 't'},
       {burst}},
      {"burst without brackets", {{0, burst}}, PASTED, {burst}},
      {"burst's tail within the gap", {{0, burst}, {PASTE_GAP_MS - 1, "t"}}, PASTED, {burst + "t"}},
      {"a key after the gap is a key",
       {{0, burst}, {PASTE_GAP_MS, "t"}},
       {0, SCAN_PASTE, 't'},
       {burst}},
      {"burst that turns out bracketed",
       {{0, burst + "\x1b[200~x"}, {2000, "y\x1b[201~"}, {2100, "t"}},
       {0, SCAN_PASTE, 't'},
       {burst + "xy"}},
      {"Escape pending before a burst goes with it", {{0, "\x1b"}, {10, burst}}, PASTED, {burst}},
      {"a held-down key is keys", {{0, up_keys}}, up_pressed, {}},
      {"bracketed without its end ends after the wait",
       {{0, "\x1b[200~tt"}, {PASTE_END_WAIT_MS, "t"}},
       {0, SCAN_PASTE, 't'},
       {"tt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded got = decode_reads(c.reads);
    EXPECT_EQ(got.keys, c.keys);
    EXPECT_EQ(got.pastes, c.pastes);
  }
}

// Every byte value inside a bracketed paste, and 96 kB of text with line ends and the letters of
// the transmit key: only the mark comes out, and the start of the text.
TEST(KeyDecoderPaste, AnyBytesInsideAPasteStayText) {
  std::string every;
  for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
  std::string big = repeated("t T 14.195\rRX;TX;\n", 96 * 1024 / 18);
  for (const std::string& text : {every, big}) {
    std::vector<Arrival> reads;
    const std::string all = std::string(PASTE_START) + text + std::string(PASTE_END);
    for (size_t at = 0; at < all.size(); at += 256) reads.push_back({0, all.substr(at, 256)});
    const Decoded got = decode_reads(reads);
    EXPECT_EQ(got.keys, PASTED);
    ASSERT_EQ(got.pastes.size(), 1u);
    EXPECT_EQ(got.pastes[0], text.substr(0, PASTE_KEPT_BYTES));
  }
}

TEST(KeyDecoderPaste, WaitsForTheEndOfAPaste) {
  KeyDecoder d;
  Bytes out;
  d.feed_read("\x1b[200~abc", 100, out);
  EXPECT_TRUE(d.holding());
  EXPECT_EQ(d.deadline(), 100 + PASTE_END_WAIT_MS);
  d.expire(100 + PASTE_END_WAIT_MS - 1, out);
  EXPECT_EQ(out, Bytes{});
  d.feed_read(repeated("x", 60), 200, out);
  EXPECT_EQ(d.deadline(), 200 + PASTE_END_WAIT_MS) << "each byte of the paste restarts the wait";
  d.feed_read("\x1b[201~", 300, out);
  EXPECT_EQ(out, PASTED);
  EXPECT_FALSE(d.holding());
  EXPECT_EQ(d.take_paste(), "abc" + repeated("x", 60));
  d.feed_read(repeated("y", 49), 400, out);
  EXPECT_EQ(d.deadline(), 400 + PASTE_GAP_MS) << "a burst ends sooner";
}

}  // namespace
}  // namespace hf
