// The title on row 1 of every screen and the start-up banner: where they stand, their
// colours, and where the output that follows them (the configuration's problems) begins.
#include <gtest/gtest.h>

#include "app/title.h"
#include "door/output.h"
#include "tests/unit/app/app_fixture.h"

namespace {
class Title : public AppTest {};
}  // namespace

TEST_F(Title, CentredOnRowOneAndWhiteStays) {
  TDPrintf("old text");
  ShowTitle();
  EXPECT_EQ(Row(1), std::string(33, ' ') + "Fernwick-11.0" + std::string(34, ' '));
  EXPECT_EQ(Attr(1, 34), 0x0F);
  TDPuts("x");
  EXPECT_EQ(Attr(1, 47), 0x0F);
}

TEST_F(Title, BannerLinesThenCyanRightBelowThem) {
  TDGotoXY(10, 10);
  TDPrintf("old text");
  ShowBanner();
  EXPECT_EQ(Row(1, 1, 14), "Fernwick-11.0 ");
  EXPECT_EQ(Attr(1, 1), 0x0F);
  EXPECT_NE(Row(2), std::string(80, ' '));  // the credits
  EXPECT_EQ(Attr(2, 1), 0x0E);
  EXPECT_EQ(Row(10), std::string(80, ' '));
  // Whatever is written next starts on the row after the credits, in cyan.
  EXPECT_EQ(Screen().cursor_row, 3);
  EXPECT_EQ(Screen().cursor_column, 1);
  TDPuts("x");
  EXPECT_EQ(Attr(3, 1), 0x03);
}
