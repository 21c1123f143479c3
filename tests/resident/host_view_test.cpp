// What the hosts read back: page 0 of the current mode, the cursor as the BIOS keeps it (hidden
// by the shape's off bit or a row off the screen), the video state and the popup's state.
#include "resident/model/host_view.h"

#include <gtest/gtest.h>

#include "platform/bios_data.h"
#include "tests/support/scenario_fixture.h"

namespace kestrilo {
namespace {

using testing::ScenarioFixture;

class HostViewTest : public ScenarioFixture {
 protected:
  void SetCursor(pc::u16 position, pc::u16 shape) {
    pc->memory.Write16(pc::bda::kSegment, pc::bda::kCursorPage0, position);
    pc->memory.Write16(pc::bda::kSegment, pc::bda::kCursorShape, shape);
  }
};

TEST_F(HostViewTest, TheCursorAsTheBiosKeepsIt) {
  struct Case {
    pc::u16 position, shape;
    bool visible;
    int column, row, start, end;
  };
  const Case cases[] = {
      {0x0C28, 0x0607, true, 40, 12, 6, 7},   // row 12, column 40, the usual underline
      {0x1800, 0x0007, true, 0, 24, 0, 7},    // a block in the last row
      {0x0C28, 0x2607, false, 40, 12, 6, 7},  // the shape's off bit
      {0x1900, 0x0607, false, 0, 25, 6, 7},   // a row below the screen
      {0x0050, 0x0607, false, 80, 0, 6, 7},   // a column beyond it
  };
  for (const Case& c : cases) {
    SetCursor(c.position, c.shape);
    const HostView view = ReadHostView(*pc);
    EXPECT_EQ(view.cursorVisible, c.visible) << std::hex << c.position << " " << c.shape;
    EXPECT_EQ(view.cursorColumn, c.column);
    EXPECT_EQ(view.cursorRow, c.row);
    EXPECT_EQ(view.cursorStart, c.start);
    EXPECT_EQ(view.cursorEnd, c.end);
  }
}

TEST_F(HostViewTest, PageZeroOfTheCurrentModeAndItsVideoState) {
  pc::FillPatternScreen(*pc);
  HostView view = ReadHostView(*pc);
  EXPECT_EQ(view.videoMode, 3);
  EXPECT_FALSE(view.monochrome);
  EXPECT_TRUE(view.blink);
  for (int i = 0; i < 4000; ++i)
    ASSERT_EQ(view.cells[size_t(i)], pc->memory.Read8(0xB800, pc::u16(i)));

  Boot({.videoMode = 7});
  pc::FillPatternScreen(*pc);
  pc->memory.Write8(0xB800, 0, 'X');  // the colour page is not the one shown
  view = ReadHostView(*pc);
  EXPECT_EQ(view.videoMode, 7);
  EXPECT_TRUE(view.monochrome);
  for (int i = 0; i < 4000; ++i)
    ASSERT_EQ(view.cells[size_t(i)], pc->memory.Read8(0xB000, pc::u16(i)));
}

TEST_F(HostViewTest, ThePopupsStateWhileItIsShownAndAfterItsHide) {
  Run("kestrilo");
  bool before = true, during = false, after = true, menuInView = false;
  AtMs(50, [&] { before = ReadHostView(*pc).popupShown; });
  TapIn(100, "ctrl+alt+g");
  AtMs(300, [&] {
    const HostView view = ReadHostView(*pc);
    during = view.popupShown;
    menuInView = view.cells[size_t((3 * 80 + 10) * 2)] == 'K';
  });
  TapIn(400, "esc");
  AtMs(600, [&] { after = ReadHostView(*pc).popupShown; });
  ForegroundMs(700);
  EXPECT_FALSE(before);
  EXPECT_TRUE(during);
  EXPECT_TRUE(menuInView);
  EXPECT_FALSE(after);
}

}  // namespace
}  // namespace kestrilo
