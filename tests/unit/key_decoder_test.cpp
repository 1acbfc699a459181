// Raw terminal bytes to PC key bytes, as the console before the panel decodes them: the sequences
// of the common terminals, the Escape + F-key join, and the bytes that stand for themselves.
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
    {"high byte as itself", "\xe9", {0xE9}},
    {"lone Escape", "\x1b", {0x1B}},
    {"F1 xterm", "\x1bOP", {0, 59}},
    {"F4 xterm", "\x1bOS", {0, 62}},
    {"F1 vt220", "\x1b[11~", {0, 59}},
    {"F1 Linux console", "\x1b[[A", {0, 59}},
    {"F5 Linux console", "\x1b[[E", {0, 63}},
    {"F5", "\x1b[15~", {0, 63}},
    {"F6", "\x1b[17~", {0, 64}},
    {"F7", "\x1b[18~", {0, 65}},
    {"F10", "\x1b[21~", {0, 68}},
    {"F11", "\x1b[23~", {0, 133}},
    {"F12", "\x1b[24~", {0, 134}},
    {"Up normal mode", "\x1b[A", {0, 72}},
    {"Up application mode", "\x1bOA", {0, 72}},
    {"Down", "\x1b[B", {0, 80}},
    {"Right", "\x1bOC", {0, 77}},
    {"Left", "\x1b[D", {0, 75}},
    {"Home xterm", "\x1bOH", {0, 71}},
    {"Home vt220", "\x1b[1~", {0, 71}},
    {"End xterm", "\x1b[F", {0, 79}},
    {"End vt220", "\x1b[4~", {0, 79}},
    {"PgUp", "\x1b[5~", {0, 73}},
    {"PgDn", "\x1b[6~", {0, 81}},
    {"Insert", "\x1b[2~", {0, 82}},
    {"Delete", "\x1b[3~", {0, 83}},
    {"Alt+F1 modifier form", "\x1b[1;3P", {0, 104}},
    {"Alt+F7 modifier form", "\x1b[18;3~", {0, 110}},
    {"Alt+F10 modifier form", "\x1b[21;3~", {0, 113}},
    {"Alt+F12 modifier form", "\x1b[24;3~", {0, 140}},
    {"Escape then F7 is Alt+F7", "\x1b\x1b[18~", {0, 110}},
    {"Escape then F1 is Alt+F1", "\x1b\x1bOP", {0, 104}},
    {"Escape then F11 stays apart", "\x1b\x1b[23~", {0x1B, 0, 133}},
    {"Escape then Up stays apart", "\x1b\x1b[A", {0x1B, 0, 72}},
    {"Escape then a letter", "\x1bx", {0x1B, 'x'}},
    {"two Escapes", "\x1b\x1b", {0x1B, 0x1B}},
    {"Ctrl+Up has no PC code here", "\x1b[1;5A", {}},
    {"unknown sequence dropped, next key kept", "\x1b[200~z", {'z'}},
    {"unknown Linux console sequence", "\x1b[[Zq", {'q'}},
    {"sequence cut short", "\x1b[1;", {}},
    {"F1 then a letter", "\x1bOPq", {0, 59, 'q'}},
};

TEST(DecodeTerminalBytes, MapsSequencesAndBytesToPcKeys) {
  for (const DecodeCase& c : decode_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decode_terminal_bytes(c.input), c.expected);
  }
}

// Longest match: no entry may be shadowed by a shorter one that starts it (ESC [ 1 ~ against
// ESC [ 1 ; 3 P, ESC [ 1 1 ~), and an Escape before any F1..F10 entry makes it Alt.
TEST(DecodeTerminalBytes, EveryTableSequenceDecodesToItsKey) {
  for (const KeySequence& s : TERMINAL_KEY_SEQUENCES) {
    SCOPED_TRACE(std::string(s.bytes.substr(1)));
    const Bytes key(s.key.bytes, s.key.bytes + s.key.size);
    EXPECT_EQ(decode_terminal_bytes(s.bytes), key);
    const PcKey alt = alt_after_escape(s.key);
    if (alt.size == 0) continue;
    std::string escaped(1, '\x1b');
    escaped.append(s.bytes);
    EXPECT_EQ(decode_terminal_bytes(escaped), Bytes(alt.bytes, alt.bytes + 2));
  }
}

TEST(PcKeyCodes, FunctionKeysAndTheEscapeJoin) {
  EXPECT_EQ(pc_function_key(1, false), PcKey::extended(59));
  EXPECT_EQ(pc_function_key(10, false), PcKey::extended(68));
  EXPECT_EQ(pc_function_key(11, false), PcKey::extended(133));
  EXPECT_EQ(pc_function_key(12, false), PcKey::extended(134));
  EXPECT_EQ(pc_function_key(7, true), PcKey::extended(110));
  EXPECT_EQ(pc_function_key(11, true), PcKey::extended(139));
  EXPECT_EQ(pc_function_key(0, false), PcKey::none());
  EXPECT_EQ(pc_function_key(13, false), PcKey::none());

  EXPECT_EQ(alt_after_escape(PcKey::extended(SCAN_F1)), PcKey::extended(104));
  EXPECT_EQ(alt_after_escape(PcKey::extended(SCAN_F10)), PcKey::extended(113));
  EXPECT_EQ(alt_after_escape(PcKey::extended(SCAN_F11)), PcKey::none());
  EXPECT_EQ(alt_after_escape(PcKey::plain(';')), PcKey::none()) << "';' is F1's scan code";
  EXPECT_EQ(alt_after_escape(PcKey::extended(SCAN_ALT_F7)), PcKey::none());
}

}  // namespace
}  // namespace hf
