// Text shown to the operator from outside: control bytes, C1 characters and broken UTF-8 come out
// as escapes; printable ASCII and whole UTF-8 characters as they are.
#include "base/printable_text.h"

#include <gtest/gtest.h>

#include <string>

namespace hf {
namespace {

TEST(PrintableText, EscapesWhatCouldDriveTheTerminal) {
  struct Case {
    std::string text;
    const char* shown;
  } cases[] = {
      {"/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"com1 = \"x\" # a \\ b", "com1 = \"x\" # a \\ b"},
      {"\x1b]0;owned\x07", "\\x1b]0;owned\\x07"},  // a window title
      {"\x1b[2J", "\\x1b[2J"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"tab\there\r\n", "tab\\x09here\\x0d\\x0a"},
      {"\x7f", "\\x7f"},
      {"J\xc3\xbcrgen \xe2\x94\x82 \xf0\x9f\x93\xbb",
       "J\xc3\xbcrgen \xe2\x94\x82 \xf0\x9f\x93\xbb"},
      {"\xc2\x9b"
       "2J",
       "\\xc2\\x9b2J"},  // C1 CSI written as UTF-8
      {"\x9b"
       "2J",
       "\\x9b2J"},                                   // and as a lone byte
      {"\xc3", "\\xc3"},                             // cut short at the end
      {"\xc3(", "\\xc3("},                           // cut short by another character
      {"\xc0\xaf", "\\xc0\\xaf"},                    // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // above U+10FFFF
      {"\xef\xbb\xbfkey", "\xef\xbb\xbfkey"},        // a byte-order mark is a character
  };
  for (const Case& c : cases) EXPECT_EQ(printable_text(c.text), c.shown) << c.shown;
}

}  // namespace
}  // namespace hf
