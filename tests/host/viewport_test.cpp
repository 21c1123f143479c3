/*
 * Checks at which offset the 80 by 25 screen is placed in a larger or smaller area, which names
 * the two placements go by, and within which bounds popup windows stay. The first two tests call
 * the viewport functions directly. The last runs scripts through RunScript, has ScreenOf decode
 * the printed screen, and compares a filled screen with the same one under a window.
 */
#include "host/viewport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "host/script_runner.h"

namespace host {
namespace {

TEST(ViewportTest, Place) {
  struct Case {
    int columns, rows;
    ViewportPlace place;
    Viewport want;
  };
  // The wanted pair is row, then column, half the spare space rounded down: 201x51 gives (51 - 25)
  // / 2 = 13 and (201 - 80) / 2 = 60. An axis without spare space gives 0 by itself, so 120x10 is
  // still centred across.
  const Case cases[] = {
      {80, 25, ViewportPlace::kCentre, {0, 0}},    {80, 24, ViewportPlace::kCentre, {0, 0}},
      {200, 50, ViewportPlace::kCentre, {12, 60}}, {201, 51, ViewportPlace::kCentre, {13, 60}},
      {200, 50, ViewportPlace::kTopLeft, {0, 0}},  {70, 20, ViewportPlace::kCentre, {0, 0}},
      {120, 10, ViewportPlace::kCentre, {0, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
    EXPECT_EQ(PlaceViewport(c.columns, c.rows, c.place), c.want);
  }
}

TEST(ViewportTest, ParsesThePlace) {
  // Starts at the other value, so a parse that returns true without storing its result is caught.
  ViewportPlace p = ViewportPlace::kTopLeft;
  EXPECT_TRUE(ParseViewportPlace("centre", p));
  EXPECT_EQ(p, ViewportPlace::kCentre);
  EXPECT_TRUE(ParseViewportPlace("top-left", p));
  EXPECT_EQ(p, ViewportPlace::kTopLeft);
  EXPECT_TRUE(ParseViewportPlace("center", p));
  EXPECT_EQ(p, ViewportPlace::kCentre);
  for (const char* bad : {"", "left", "Centre", "top-left "})
    EXPECT_FALSE(ParseViewportPlace(bad, p));
}

// The rows of a pcscript `screen`, one code point per cell.
std::vector<std::u32string> ScreenOf(const std::string& script) {
  std::istringstream in(script);
  std::ostringstream out, err;
  EXPECT_EQ(RunScript(in, out, err), 0) << err.str();
  std::vector<std::u32string> rows;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line) && rows.size() < 25;) {
    std::u32string row;
    for (size_t i = 0; i < line.size();) {
      const uint8_t lead = uint8_t(line[i]);
      const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
      // Keeps the payload bits of the UTF-8 lead byte: for E2 96 80 the length is 3, E2 & 0F is 2,
      // and two rounds of six more bits give 2580h.
      char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
      for (int k = 1; k < length; ++k) cp = cp << 6 | (uint8_t(line[i + size_t(k)]) & 0x3F);
      row += cp;
      i += size_t(length);
    }
    rows.push_back(row);
  }
  return rows;
}

// The part of the PC's screen that a popup may draw in is what PopupVisible asks for: every
// window with its frame, the menu's, the help screen's and each game's, lies within it.
TEST(ViewportTest, EveryPopupWindowLiesInThePartThatMustBeSeen) {
  const std::vector<std::u32string> pattern = ScreenOf("fill\nscreen\n");
  ASSERT_EQ(pattern.size(), 25u);
  for (const char* key : {"", "key h\n", "key s\n", "key n\n", "key l\n", "key w\n"}) {
    SCOPED_TRACE(key);
    const auto shown =
        ScreenOf(std::string("fill\npopup\nwait 300\n") + key + "wait 1500\nscreen\n");
    ASSERT_EQ(shown.size(), 25u);
    // An empty box, which the first differing cell replaces; if nothing differs, right stays -1
    // and the test stops below.
    int left = 80, right = -1, top = 25, bottom = -1;
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        if (shown[size_t(row)][size_t(col)] == pattern[size_t(row)][size_t(col)]) continue;
        left = std::min(left, col), right = std::max(right, col);
        top = std::min(top, row), bottom = std::max(bottom, row);
      }
    }
    ASSERT_GE(right, 0) << "a window is shown";
    EXPECT_GE(left, 4);
    EXPECT_LT(right, kPopupColumnsNeeded);
    EXPECT_GE(top, 1);
    EXPECT_LT(bottom, kPopupRowsNeeded);
  }
}

}  // namespace
}  // namespace host
