#include <gtest/gtest.h>

#include "tests/support/model_fixture.h"

namespace kestrilo {
namespace {

using testing::ModelFixture;

// A window at column 8, row 3, 10 x 10 cells, framed and filled as a pixel field.
class PixelsTest : public ModelFixture {
 protected:
  void OpenField() {
    tk->OpenWindow<ActiveWindow{0, 8, 3, 10, 10}>(tk->saveBuffer, 7, 8);
    tk->FillWindow(kUpperHalfBlock, 0, 0);
  }
  void SetUp() override { OpenField(); }
};

TEST_F(PixelsTest, ColourPixelsAreTheAttributeNibbles) {
  tk->SetPixel(0, 0, 14);
  tk->SetPixel(0, 1, 4);
  EXPECT_EQ(Attr(8, 3), 0x4E);
  EXPECT_EQ(Char(8, 3), 0xDF);
  EXPECT_EQ(tk->GetPixel(0, 0), 14);
  EXPECT_EQ(tk->GetPixel(0, 1), 4);
  tk->SetPixel(0, 0, 0);
  EXPECT_EQ(Attr(8, 3), 0x40);
  EXPECT_EQ(tk->GetPixel(0, 1), 4);
  // Every colour, the bright ones included, in either half without touching the other.
  for (u8 c = 0; c < 16; ++c) {
    tk->SetPixel(3, 4, 9);
    tk->SetPixel(3, 5, c);
    EXPECT_EQ(Attr(11, 5), u8(c << 4 | 9)) << int(c);
    EXPECT_EQ(tk->GetPixel(3, 5), c);
    tk->SetPixel(3, 4, c);
    EXPECT_EQ(tk->GetPixel(3, 4), c);
    EXPECT_EQ(tk->GetPixel(3, 5), c);
  }
  EXPECT_EQ(Char(11, 5), 0xDF);
}

TEST_F(PixelsTest, PixelsAddressTheWindowAndWrapOntoTheFrame) {
  struct Case {
    u8 x, y;
    u16 offset;
  };
  constexpr Case kCases[] =
      {
          {0, 0, 3 * 160 + 8 * 2 + 1},    {0, 1, 3 * 160 + 8 * 2 + 1},
          {9, 19, 12 * 160 + 17 * 2 + 1}, {4, 7, 6 * 160 + 12 * 2 + 1},
          {255, 0, 3 * 160 + 7 * 2 + 1},  // x = -1: the left frame column
          {0, 255, 2 * 160 + 8 * 2 + 1},  // y = -1: the lower half of the top frame row
      };
  for (const Case& c : kCases) {
    EXPECT_EQ(tk->PixelCell(c.x, c.y), c.offset) << int(c.x) << "," << int(c.y);
  }
  tk->SetPixel(0, 0, 12);
  EXPECT_EQ(Attr(8, 3), 0x0C);
  EXPECT_EQ(Attr(0, 0), 0x07);  // nothing at the screen's own origin
  // One step outside reads a nibble of the frame's attribute 87h.
  EXPECT_EQ(tk->GetPixel(0, 255), 8);
  EXPECT_EQ(tk->GetPixel(255, 0), 7);
}

class MonoPixelsTest : public PixelsTest {
 protected:
  MonoPixelsTest() { Boot({.videoMode = 7}); }
};

TEST_F(MonoPixelsTest, GlyphsFollowEverySetAndClear) {
  ASSERT_EQ(Char(8, 3), ' ');
  ASSERT_EQ(Attr(8, 3), 0x0F);
  // By the two pixels' states, upper then lower.
  constexpr u8 kGlyph[2][2] = {{0x20, 0xDC}, {0xDF, 0xDB}};
  for (int upper = 0; upper < 2; ++upper) {
    for (int lower = 0; lower < 2; ++lower) {
      for (int half = 0; half < 2; ++half) {
        for (int on = 0; on < 2; ++on) {
          tk->SetPixel(2, 0, u8(upper * 9));
          tk->SetPixel(2, 1, u8(lower * 15));
          ASSERT_EQ(Char(10, 3), kGlyph[upper][lower]);
          tk->SetPixel(2, u8(half), u8(on * 6));
          const int u = half == 0 ? on : upper;
          const int l = half == 1 ? on : lower;
          EXPECT_EQ(Char(10, 3), kGlyph[u][l])
              << "from " << upper << lower << (on ? " set " : " clear ") << half;
          EXPECT_EQ(tk->GetPixel(2, 0), u);
          EXPECT_EQ(tk->GetPixel(2, 1), l);
          EXPECT_EQ(Attr(10, 3), 0x0F);
        }
      }
    }
  }
}

TEST_F(MonoPixelsTest, StepsFromAnEmptyCellAndBack) {
  constexpr struct {
    u8 y, colour, glyph;
  } kSteps[] = {{0, 9, 0xDF}, {1, 15, 0xDB}, {0, 0, 0xDC}, {1, 0, 0x20}};
  for (const auto& s : kSteps) {
    tk->SetPixel(0, s.y, s.colour);
    EXPECT_EQ(Char(8, 3), s.glyph);
    EXPECT_EQ(tk->GetPixel(0, s.y), s.colour ? 1 : 0);
  }
  // A letter written over the field is no glyph: it reads as dark and is left alone.
  tk->WriteAt(0, 0, 0xF2, "G");
  tk->SetPixel(0, 0, 15);
  EXPECT_EQ(Char(8, 3), 'G');
  EXPECT_EQ(tk->GetPixel(0, 0), 0);
  EXPECT_EQ(tk->GetPixel(0, 1), 0);
}

}  // namespace
}  // namespace kestrilo
