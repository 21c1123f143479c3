#include "host/viewport.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ViewportTest, PlaceAndVisibility) {
  struct Case {
    int columns, rows;
    ViewportPlace place;
    Viewport want;
    bool popupVisible;
  };
  const Case cases[] = {
      {80, 25, ViewportPlace::kCentre, {0, 0}, true},
      {80, 24, ViewportPlace::kCentre, {0, 0}, true},
      {200, 50, ViewportPlace::kCentre, {12, 60}, true},
      {201, 51, ViewportPlace::kCentre, {13, 60}, true},
      {200, 50, ViewportPlace::kTopLeft, {0, 0}, true},
      {70, 20, ViewportPlace::kCentre, {0, 0}, true},
      {56, 20, ViewportPlace::kCentre, {0, 0}, true},
      {55, 20, ViewportPlace::kCentre, {0, 0}, false},
      {56, 19, ViewportPlace::kCentre, {0, 0}, false},
      {120, 10, ViewportPlace::kCentre, {0, 20}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << "x" << c.rows);
    const Viewport v = PlaceViewport(c.columns, c.rows, c.place);
    EXPECT_EQ(v, c.want);
    EXPECT_EQ(PopupVisible(v, c.columns, c.rows), c.popupVisible);
  }
  // A viewport kept from a larger terminal during a popup: the popup's part must still fit.
  EXPECT_FALSE(PopupVisible({12, 60}, 80, 24));
  EXPECT_TRUE(PopupVisible({12, 60}, 116, 32));
  EXPECT_FALSE(PopupVisible({12, 60}, 115, 32));
}

TEST(ViewportTest, ParsesThePlace) {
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

}  // namespace
}  // namespace host
