// The renderer without a terminal: capabilities of the test's own, written as readable marks, and
// the bytes read back. What changed goes out and nothing else; the cheapest cursor move; the pen
// set only as far as it changes; no colour, no line drawing and no UTF-8 each shown their way;
// the cursor's shape once per change.
#include "platform/screen_renderer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace hf {
namespace {

const char* expand_marks(const char* cap, int a, int b) {
  static char text[64];
  std::snprintf(text, sizeof text, "<%s %d,%d>", cap, a, b);
  return text;
}

TerminalCaps marked_caps(int colours, bool utf8) {
  TerminalCaps caps;
  caps.cup = "cup";
  caps.cuf = "r";
  caps.cuf1 = "<cuf1>";
  caps.clear = "<clear>";
  caps.sgr0 = "<sgr0$<2>>";  // with a padding mark, which never reaches the terminal
  caps.bold = "<bold>";
  caps.blink = "<blink>";
  caps.rev = "<rev>";
  caps.setaf = colours > 0 ? "fg" : nullptr;
  caps.setab = colours > 0 ? "bg" : nullptr;
  caps.civis = "<civis>";
  caps.cnorm = "<cnorm>";
  caps.cvvis = "<cvvis>";
  caps.smacs = "<smacs>";
  caps.rmacs = "<rmacs>";
  caps.ss = "Ss";
  caps.expand = expand_marks;
  caps.colours = colours;
  caps.utf8 = utf8;
  caps.acs[static_cast<unsigned char>('q')] = 'q';
  return caps;
}

struct Render {
  std::string operator()(const Screen& next) {
    std::string out;
    render_screen(shown, next, caps, rows, 80, out);
    return out;
  }
  int rows = 25;
  TerminalCaps caps = marked_caps(16, true);
  ShownScreen shown;
};

Screen blank_screen() {
  Screen s;
  s.cursor = CursorShape::hidden;
  for (int row = 0; row < SCREEN_ROWS; ++row)
    for (int col = 0; col < SCREEN_COLS; ++col) s.at(col, row) = Cell{' ', 0x07};
  return s;
}

TEST(ScreenRenderer, AfterTheFirstScreenOnlyWhatChangedGoesOut) {
  Render render;
  Screen s = blank_screen();
  const std::string first = render(s);
  EXPECT_EQ(first.find("$<"), std::string::npos) << "padding marks are taken out";
  EXPECT_NE(first.find("<civis>"), std::string::npos);
  EXPECT_EQ(render(s), "") << "an unchanged screen costs nothing";

  put_text(s, 10, 5, "AB", 0x0E);  // yellow: bright brown, a colour of its own on 16 colours
  EXPECT_EQ(render(s), "<cup 5,10><fg 11,0>AB");
  put_text(s, 12, 5, "C", 0x0E);
  EXPECT_EQ(render(s), "C") << "the cursor is there already, and the pen too";
  put_text(s, 10, 5, "X", 0x0E);
  put_text(s, 12, 5, "Y", 0x0E);
  EXPECT_EQ(render(s), "<cup 5,10>XBY") << "an unchanged cell in the same pen is written again";
  put_text(s, 14, 5, "D", 0x0E);
  EXPECT_EQ(render(s), "<cuf1>D") << "not one in another pen";
  put_text(s, 70, 5, "E", 0x0E);
  EXPECT_EQ(render(s), "<r 55,0>E") << "a step right where it is shorter than a full move";
  put_text(s, 0, 6, "F", 0x1F);  // bright white on blue
  EXPECT_EQ(render(s), "<cup 6,0><fg 15,0><bg 4,0>F");
}

TEST(ScreenRenderer, WithoutColourBackgroundsAreReverseAndHiddenTextBlank) {
  Render render;
  render.caps = marked_caps(0, true);
  Screen s = blank_screen();
  render(s);
  put_text(s, 0, 0, "X", 0x70);  // black on grey
  EXPECT_EQ(render(s), "<cup 0,0><rev>X");
  put_text(s, 1, 0, "Y", 0x07);  // plain again: the pen is reset first
  EXPECT_EQ(render(s), "<sgr0>Y");
  put_text(s, 2, 0, "Z", 0x77);  // grey on grey shows nothing
  EXPECT_EQ(render(s), "<rev> ");
}

TEST(ScreenRenderer, LineDrawingWithoutUtf8) {
  Render render;
  render.caps = marked_caps(16, false);
  Screen s = blank_screen();
  render(s);
  s.at(0, 0) = Cell{0xC4, 0x07};  // ─, which the terminal draws as its q
  s.at(1, 0) = Cell{0xB3, 0x07};  // │, which it lacks
  EXPECT_EQ(render(s), "<cup 0,0><smacs>q<rmacs>|");
  render.caps.utf8 = true;
  render.shown.forget();
  EXPECT_NE(render(s).find("\u2500\u2502"), std::string::npos) << "UTF-8 draws the character";
}

TEST(ScreenRenderer, CursorShapeOncePerChangeAndItsPlace) {
  Render render;
  Screen s = blank_screen();
  render(s);
  place_prompt_cursor(s, 20, 23);
  EXPECT_EQ(render(s), "<cnorm><Ss 3,0><cup 23,20>");
  EXPECT_TRUE(render.shown.shape_sent);
  EXPECT_EQ(render(s), "") << "the cursor is where it was, as it was";
  set_cursor_mode(s, 0);
  EXPECT_EQ(render(s), "<civis>");
}

TEST(ScreenRenderer, ClearForgetsWhatTheTerminalShowed) {
  Render render;
  Screen s = blank_screen();
  render(s);
  std::string out;
  render_clear(render.shown, render.caps, out);
  EXPECT_EQ(out, "<sgr0><clear>");
  EXPECT_GT(render(s).size(), static_cast<size_t>(SCREEN_COLS * SCREEN_ROWS))
      << "after a clear every cell is sent again";
}

// Drawing the same screen again compares only the rows written since: a write by any way into the
// screen that did not mark its row would leave a stale cell. Each step is also drawn by a renderer
// that is handed a copy (a new screen, so every row is compared): the bytes must be the same.
TEST(ScreenRenderer, EveryWayOfWritingAScreenIsDrawn) {
  struct Step {
    const char* name;
    void (*write)(Screen&);
    const char* drawn;
  };
  const Step steps[] = {
      {"put_text", [](Screen& s) { put_text(s, 10, 7, "AB", 0x07); }, "AB"},
      {"at()",
       [](Screen& s) {
         s.at(3, 8) = Cell{'C', 0x07};
       },
       "C"},
      {"store()",
       [](Screen& s) {
         s.store(4 + 80 * 8, Cell{'J', 0x07});
       },
       "J"},
      {"at() of an attribute only", [](Screen& s) { s.at(3, 8).attr = 0x0E; }, "<fg 11,0>C"},
      {"put_text wrapping onto the next row", [](Screen& s) { put_text(s, 79, 9, "DE", 0x07); },
       "E"},
      {"assigned from a changed copy",
       [](Screen& s) {
         Screen other = s;
         put_text(other, 5, 12, "F", 0x07);
         s = other;
       },
       "F"},
      {"the prompt row, on 24 rows", [](Screen& s) { put_text(s, 0, 23, "G", 0x07); }, "G"},
      {"a message while the prompt row shows, on 24 rows",
       [](Screen& s) { put_text(s, 0, 24, "H", 0x07); }, ""},
      {"the prompt row emptied: the messages show, on 24 rows",
       [](Screen& s) { put_text(s, 0, 23, " ", 0x07); }, "H"},
      {"a message, on 24 rows", [](Screen& s) { put_text(s, 1, 24, "I", 0x07); }, "I"},
  };
  Render marked;
  Render full;
  Screen s = blank_screen();
  marked(s);
  full(Screen(s));
  for (const Step& step : steps) {
    const bool short_terminal = std::string(step.name).find("24 rows") != std::string::npos;
    marked.rows = full.rows = short_terminal ? 24 : 25;
    step.write(s);
    const std::string out = marked(s);
    EXPECT_EQ(out, full(Screen(s))) << step.name;
    if (*step.drawn != '\0') {
      EXPECT_NE(out.find(step.drawn), std::string::npos) << step.name << ": " << out;
    }
    EXPECT_EQ(marked(s), "") << step.name << ": drawn once";
  }
}

}  // namespace
}  // namespace hf
