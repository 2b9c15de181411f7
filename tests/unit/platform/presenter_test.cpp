// The presenter: nothing for an unchanged frame, a few bytes for one changed cell, the
// cursor mirrored, the colours and code page 437 glyphs as the terminal needs them, and
// nothing drawn outside a terminal smaller than the screen.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/presenter.h"

namespace {

Frame Filled(uint8_t character, uint8_t attribute) {
  Frame frame;
  for (int i = 0; i < Frame::Bytes; i += 2) {
    frame.video[i] = character;
    frame.video[i + 1] = attribute;
  }
  return frame;
}

std::string Render(const Frame *shown, const Frame &next, int rows = 25, int columns = 80) {
  std::string out;
  RenderFrame(shown, next, rows, columns, out);
  return out;
}

TEST(Presenter, AttributesAsSgr) {
  struct {
    uint8_t attribute;
    const char *sgr;
  } cases[] = {{0x07, "\x1b[0;37;40m"}, {0x1E, "\x1b[0;93;44m"}, {0xCF, "\x1b[0;97;41;5m"},
               {0x70, "\x1b[0;30;47m"}, {0x00, "\x1b[0;30;40m"}, {0x4B, "\x1b[0;96;41m"}};
  for (const auto &c : cases) EXPECT_EQ(AttributeSgr(c.attribute), c.sgr) << int(c.attribute);
}

TEST(Presenter, UnchangedFrameCostsNothing) {
  Frame frame = Filled('x', 0x1F);
  EXPECT_EQ(Render(&frame, frame), "");
}

TEST(Presenter, OneChangedCellIsOneMoveOneColourOneGlyph) {
  Frame shown = Filled(' ', 0x07);
  shown.cursor_row = 5;
  shown.cursor_column = 10;
  Frame next = shown;
  next.video[Frame::Offset(12, 40)] = 0xC9;  // a double-frame corner
  next.video[Frame::Offset(12, 40) + 1] = 0x1E;
  EXPECT_EQ(Render(&shown, next), "\x1b[?25l\x1b[12;40H\x1b[0;93;44m\xe2\x95\x94\x1b[5;10H\x1b[?25h");
}

TEST(Presenter, CursorMovesAndVisibilityAreMirrored) {
  Frame shown = Filled(' ', 0x07);
  Frame next = shown;
  next.cursor_row = 23;
  next.cursor_column = 80;
  EXPECT_EQ(Render(&shown, next), "\x1b[23;80H");
  next.cursor_visible = false;
  EXPECT_EQ(Render(&shown, next), "\x1b[23;80H\x1b[?25l");
  Frame hidden = next;
  next.cursor_visible = true;
  EXPECT_EQ(Render(&hidden, next), "\x1b[?25h");
}

TEST(Presenter, ShortGapsInTheSameColourAreWrittenOverInsteadOfMoved) {
  Frame shown = Filled('.', 0x07);
  Frame next = shown;
  next.video[Frame::Offset(3, 10)] = 'a';
  next.video[Frame::Offset(3, 12)] = 'b';
  next.video[Frame::Offset(3, 30)] = 'c';
  EXPECT_EQ(Render(&shown, next), "\x1b[?25l\x1b[3;10H\x1b[0;37;40ma.b\x1b[3;30Hc\x1b[1;1H\x1b[?25h");
}

TEST(Presenter, FullRedrawDrawsEveryCellWithItsGlyph) {
  Frame next = Filled(0xB0, 0x70);
  next.video[Frame::Offset(1, 1)] = 0;  // NUL shows as a space
  std::string out = Render(nullptr, next);
  EXPECT_EQ(out.rfind("\x1b[?25l\x1b[0m\x1b[2J", 0), 0u);
  size_t shades = 0;
  for (size_t at = out.find("\xe2\x96\x91"); at != std::string::npos; at = out.find("\xe2\x96\x91", at + 1)) ++shades;
  EXPECT_EQ(shades, 80u * 25 - 1);
  EXPECT_NE(out.find("\x1b[0;30;47m "), std::string::npos);
  // Every row starts with a move: nothing relies on the terminal wrapping.
  for (int row = 2; row <= 25; ++row)
    EXPECT_NE(out.find("\x1b[" + std::to_string(row) + ";1H"), std::string::npos) << row;
}

TEST(Presenter, SmallTerminalGetsNothingOutsideIt) {
  Frame shown = Filled(' ', 0x07);
  Frame next = shown;
  next.video[Frame::Offset(3, 70)] = 'x';
  next.video[Frame::Offset(24, 5)] = 'y';
  next.cursor_row = 25;
  next.cursor_column = 80;
  EXPECT_EQ(Render(&shown, next, 20, 60), "\x1b[20;60H");
  std::string full = Render(nullptr, next, 20, 60);
  EXPECT_EQ(full.find('x'), std::string::npos);
  EXPECT_EQ(full.find('y'), std::string::npos);
  EXPECT_EQ(full.find("\x1b[21;"), std::string::npos);
  EXPECT_EQ(full.find(";61H"), std::string::npos);
}

TEST(CodePage437, EveryCharacterHasAGlyphAndTheUpperHalfTypesBack) {
  EXPECT_STREQ(Cp437Utf8(0), " ");
  EXPECT_STREQ(Cp437Utf8(1), "\xe2\x98\xba");     // smiling face
  EXPECT_STREQ(Cp437Utf8(0xB3), "\xe2\x94\x82");  // single vertical line
  EXPECT_STREQ(Cp437Utf8(0xFE), "\xe2\x96\xa0");  // the square of the error messages
  EXPECT_STREQ(Cp437Utf8('A'), "A");
  for (int c = 128; c < 256; ++c) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(c))), c) << c;
  }
  EXPECT_EQ(UnicodeToCp437(0x20AC), 0);  // the euro sign is not on the PC
}

}  // namespace
