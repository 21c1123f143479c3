#include <gtest/gtest.h>

#include "tests/support/model_fixture.h"

namespace kestrilo {
namespace {

using testing::ModelFixture;

class PopupTest : public ModelFixture {
 protected:
  GameTable games;
};

TEST_F(PopupTest, MenuShowsAndEscRestoresTheScreen) {
  FillScreen();
  tk->GotoXY(10, 5);
  const std::string before = Page();
  AtMs(100, [&] {
    EXPECT_EQ(Text(10, 3, 8), "KESTRILO");
    EXPECT_EQ(Attr(10, 3), 0x7E);
    EXPECT_EQ(Char(5, 2), 0xDA);
    EXPECT_EQ(Attr(5, 2), 0x79);
    EXPECT_EQ(Text(10, 12, 13), "Hide KESTRILO");
    EXPECT_FALSE(pc->BlinkEnabled());
  });
  TapIn(200, "esc");
  RunPopup(*tk, shell, games);
  EXPECT_EQ(Page(), before);
  EXPECT_EQ(tk->WhereX(), 10);
  EXPECT_EQ(tk->WhereY(), 5);
  EXPECT_TRUE(pc->BlinkEnabled());
  EXPECT_GE(NowMs(), 200);
  EXPECT_LT(NowMs(), 300);
}

}  // namespace
}  // namespace kestrilo
