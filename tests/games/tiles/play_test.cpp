#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "games/tiles/tiles.h"
#include "tests/support/model_fixture.h"

namespace kestrilo {
namespace {

using testing::ModelFixture;

// The board picture covers screen columns 5 to 21 and rows 3 to 11, the window's border included.
constexpr int kPictureLeft = 5, kPictureTop = 3, kPictureWidth = 17, kPictureHeight = 9;
constexpr size_t kPictureBytes = kPictureWidth * kPictureHeight * 2;

const std::array<std::string, kPictureHeight> kOutline = {
    "\xDA\xC4\xC4\xC4\xD2\xC4\xC4\xC4\xD2\xC4\xC4\xC4\xD2\xC4\xC4\xC4\xBF",
    "\xB3   \xBA   \xBA   \xBA   \xB3",
    "\xC6\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xB5",
    "\xB3   \xBA   \xBA   \xBA   \xB3",
    "\xC6\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xB5",
    "\xB3   \xBA   \xBA   \xBA   \xB3",
    "\xC6\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xCE\xCD\xCD\xCD\xB5",
    "\xB3   \xBA   \xBA   \xBA   \xB3",
    "\xC0\xC4\xC4\xC4\xD0\xC4\xC4\xC4\xD0\xC4\xC4\xC4\xD0\xC4\xC4\xC4\xD9",
};

using Reading = std::array<u8, 16>;  // the board row by row from the top, each from the left

void SetBoard(TilesState& game, const Reading& tiles) {
  for (int i = 0; i < 16; ++i) game.board[i % 4][i / 4] = tiles[i];
}

Reading ToReading(const TilesState& game) {
  Reading tiles{};
  for (int i = 0; i < 16; ++i) tiles[i] = game.board[i % 4][i / 4];
  return tiles;
}

constexpr Reading kSolved = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};

bool IsPermutation(Reading tiles) {
  std::sort(tiles.begin(), tiles.end());
  for (int i = 0; i < 16; ++i) {
    if (tiles[i] != i) return false;
  }
  return true;
}

std::string ExpectedLabel(u8 tile) {
  if (tile == 0) return "  ";
  if (tile < 10) return std::string{char('0' + tile), ' '};
  return std::string{'1', tile == 10 ? 'O' : char('0' + tile - 10)};
}

// Whether a cell of the picture, counted from its top-left corner, holds a label character.
bool IsLabelCell(int column, int row) {
  return row % 2 == 1 && column % 4 >= 2 && column <= 15;
}

class TilesPlayTest : public ModelFixture {
 protected:
  ActionCode Play() { return PlayNumberTiles(*tk, shell, game); }

  // Runs `fn` a fraction of a tick after the given tick of the BIOS count; every scheduled action
  // must have run by the end of the test, so no check is lost after the game returned.
  void AtTick(int tick, double fraction, std::function<void()> fn) {
    ++scheduled;
    const int64_t at = pc::Machine::TickTimeNs(uint64_t(tick)) +
                       int64_t(fraction * double(pc::Machine::TickTimeNs(1)));
    timeline.At(at, [this, fn = std::move(fn)] {
      ++ran;
      fn();
    });
  }
  void TapAtTick(int tick, double fraction, const std::string& chord) {
    const auto parsed = pc::ParseChord(chord);
    ASSERT_TRUE(parsed) << chord;
    const auto bytes = pc::TapBytes(*parsed);
    AtTick(tick, fraction, [this, bytes] { pc::Send(*pc, bytes); });
  }
  int Tick() const { return int(pc->TicksDelivered()); }
  void TearDown() override { EXPECT_EQ(ran, scheduled) << "actions left after the game returned"; }
  // Stores a word at the tail of the BIOS keyboard buffer, as the resident keyboard handler does
  // for the keys it adds itself.
  void StoreKeyWord(u16 word) {
    auto& m = pc->memory;
    const u16 tail = m.Read16(pc::bda::kSegment, pc::bda::kBufferTail);
    const u16 next = pc::bda::NextInKeyBuffer(tail);
    m.Write16(pc::bda::kSegment, tail, word);
    m.Write16(pc::bda::kSegment, pc::bda::kBufferTail, next);
  }
  u8 TickByte() const { return pc->memory.Read8(pc::bda::kSegment, pc::bda::kTickCount); }

  // The picture's cells row by row, character then attribute, as a window save holds them.
  std::vector<u8> Picture() const {
    std::vector<u8> bytes;
    for (int r = 0; r < kPictureHeight; ++r) {
      for (int c = 0; c < kPictureWidth; ++c) {
        bytes.push_back(Char(kPictureLeft + c, kPictureTop + r));
        bytes.push_back(Attr(kPictureLeft + c, kPictureTop + r));
      }
    }
    return bytes;
  }
  std::vector<u8> SavedPicture() const {
    return std::vector<u8>(shell.gameScreen.begin(), shell.gameScreen.begin() + kPictureBytes);
  }
  // The characters of the outline with the labels of `tiles`.
  static std::vector<std::string> ExpectedRows(const Reading& tiles) {
    std::vector<std::string> rows(kOutline.begin(), kOutline.end());
    for (int i = 0; i < 16; ++i)
      rows[1 + 2 * (i / 4)].replace(2 + 4 * (i % 4), 2, ExpectedLabel(tiles[i]));
    return rows;
  }
  void ExpectBoardShown(const Reading& tiles) const {
    const auto rows = ExpectedRows(tiles);
    for (int r = 0; r < kPictureHeight; ++r) {
      EXPECT_EQ(Text(kPictureLeft, kPictureTop + r, kPictureWidth), rows[r]) << "row " << r;
    }
  }
  // The attribute of the three cells of place (x, y), or 0 when they differ.
  u8 PlaceAttr(int x, int y) const {
    const u8 a = Attr(6 + 4 * x, 4 + 2 * y);
    for (int i = 1; i < 3; ++i) {
      if (Attr(6 + 4 * x + i, 4 + 2 * y) != a) return 0;
    }
    return a;
  }
  void ExpectCursor(int x, int y) const {
    EXPECT_EQ(game.cursorX, x);
    EXPECT_EQ(game.cursorY, y);
  }

  TilesState game;
  int scheduled = 0, ran = 0;
};

struct ModeCase {
  u8 videoMode;
  u8 tileAttr;
  u8 cursorAttr;
};

std::string ModeName(const ::testing::TestParamInfo<ModeCase>& mode) {
  return "Mode" + std::to_string(mode.param.videoMode);
}

class TilesNewPuzzleTest : public TilesPlayTest, public ::testing::WithParamInterface<ModeCase> {
 protected:
  void SetUp() override { Boot(pc::MachineConfig{.videoMode = GetParam().videoMode}); }
};

TEST_P(TilesNewPuzzleTest, ShowsTheOutlineTheMixedLabelsAndABlinkingCursor) {
  const ModeCase mode = GetParam();
  FillScreen();
  const std::string before = Page();
  // The mixing ends at tick 9, the first odd tick of the next block of eight; the first pass
  // highlights the cursor at once, before the blinking would.
  AtTick(9, 0.5, [&] {
    EXPECT_EQ(PlaceAttr(0, 0), mode.cursorAttr);
    EXPECT_EQ(PlaceAttr(1, 0), mode.tileAttr);
  });
  AtTick(16, 0.5, [&] {
    const Reading tiles = ToReading(game);
    EXPECT_TRUE(IsPermutation(tiles));
    EXPECT_NE(tiles, kSolved);
    ExpectBoardShown(tiles);
    for (int r = 0; r < kPictureHeight; ++r) {
      for (int c = 0; c < kPictureWidth; ++c) {
        const u8 attr = Attr(kPictureLeft + c, kPictureTop + r);
        if (IsLabelCell(c, r)) {
          if (c > 4 || r > 1) {
            EXPECT_EQ(attr, mode.tileAttr) << c << "," << r;
          }
        } else if (c % 4 != 1 || r % 2 != 1) {
          EXPECT_EQ(attr, 0x70) << c << "," << r;  // the outline
        }
      }
    }
    // Nothing outside the window changed.
    const std::string now = Page();
    for (int row = 0; row < 25; ++row) {
      for (int column = 0; column < 80; ++column) {
        if (row >= 3 && row <= 11 && column >= 5 && column <= 21) continue;
        const size_t at = size_t(row * 160 + column * 2);
        EXPECT_EQ(now.substr(at, 2), before.substr(at, 2)) << column << "," << row;
      }
    }
  });
  // The cursor tile is highlighted for the first four ticks of every eight, plain for the rest.
  for (int tick = 16; tick < 24; ++tick) {
    AtTick(tick, 0.5, [&, tick] {
      SCOPED_TRACE(tick);
      ExpectCursor(0, 0);
      EXPECT_EQ(PlaceAttr(0, 0), TickByte() % 8 < 4 ? mode.cursorAttr : mode.tileAttr);
    });
  }
  TapAtTick(24, 0.5, "esc");
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_TRUE(shell.GameInProgress.held());
  EXPECT_EQ(Page(), before);
}

INSTANTIATE_TEST_SUITE_P(Modes, TilesNewPuzzleTest,
                         ::testing::Values(ModeCase{3, 0x7E, 0x1E}, ModeCase{7, 0x70, 0x0F}),
                         ModeName);

TEST_F(TilesPlayTest, CursorStepsAndWrapsAroundTheBoard) {
  struct Step {
    const char* key;
    int x, y;
  };
  constexpr Step kSteps[] = {
      {"left", 3, 0}, {"up", 3, 3}, {"right", 0, 3}, {"down", 0, 0}, {"4", 3, 0},     {"8", 3, 3},
      {"6", 0, 3},    {"2", 0, 0},  {"down", 0, 1},  {"x", 0, 1},    {"right", 1, 1},
  };
  int x = 0, y = 0;
  int tick = 17;  // each key one tick into a block of eight, where the highlight is on
  for (const Step& step : kSteps) {
    TapAtTick(tick, 0.2, step.key);
    AtTick(tick, 0.7, [&, step, x, y] {
      SCOPED_TRACE(step.key);
      ExpectCursor(step.x, step.y);
      EXPECT_EQ(PlaceAttr(step.x, step.y), 0x1E);
      if (step.x != x || step.y != y) {
        EXPECT_EQ(PlaceAttr(x, y), 0x7E);
      }
    });
    x = step.x, y = step.y;
    tick += 8;
  }
  TapAtTick(tick, 0.2, "esc");
  EXPECT_EQ(Play(), kHidePopup);
}

TEST_F(TilesPlayTest, RefusedSlidesRedrawNothingAndEverySlideKeySlides) {
  constexpr Reading kStart = {1, 2, 3, 4, 5, 0, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  const u16 markerOffset = u16((4 + 2 * 2) * 160 + (7 + 4 * 2) * 2);  // label of place (2, 2)
  AtTick(14, 0.0, [&] {
    SetBoard(game, kStart);
    game.cursorX = 1, game.cursorY = 1;  // on the gap
    pc->memory.Write8(pc->VideoSegment(), markerOffset, 'Z');
  });
  TapAtTick(16, 0.2, "space");
  AtTick(18, 0.0, [&] { game.cursorX = 2, game.cursorY = 2; });  // off the gap's row and column
  TapAtTick(20, 0.2, "5");
  AtTick(22, 0.0, [&] {
    EXPECT_EQ(ToReading(game), kStart);
    EXPECT_EQ(pc->memory.Read8(pc->VideoSegment(), markerOffset), 'Z');
    game.cursorX = 3, game.cursorY = 1;
  });

  struct Slide {
    std::function<void()> press;
    int cursorX, cursorY;  // where the cursor is put before the key
    Reading after;
  };
  const Slide kSlides[] = {
      {[&] { TapAtTick(25, 0.2, "space"); },
       3,
       1,
       {1, 2, 3, 4, 5, 6, 7, 0, 8, 9, 10, 11, 12, 13, 14, 15}},
      {[&] { TapAtTick(33, 0.2, "5"); },
       3,
       3,
       {1, 2, 3, 4, 5, 6, 7, 11, 8, 9, 10, 15, 12, 13, 14, 0}},
      {[&] { AtTick(41, 0.2, [&] { StoreKeyWord(0x4C00); }); },  // the centre key of the keypad
       0,
       3,
       {1, 2, 3, 4, 5, 6, 7, 11, 8, 9, 10, 15, 0, 12, 13, 14}},
  };
  int tick = 25;
  for (const Slide& slide : kSlides) {
    AtTick(tick - 1, 0.0,
           [&] { game.cursorX = i8(slide.cursorX), game.cursorY = i8(slide.cursorY); });
    slide.press();
    // One tick into a block of eight, where the blinking alone would not paint the highlight
    // again: the slide brings it back at once.
    AtTick(tick, 0.6, [&] {
      EXPECT_EQ(ToReading(game), slide.after);
      ExpectBoardShown(slide.after);
      EXPECT_EQ(PlaceAttr(slide.cursorX, slide.cursorY), 0x1E);
    });
    tick += 8;
  }
  TapAtTick(tick, 0.2, "esc");
  EXPECT_EQ(Play(), kHidePopup);
}

// A board one slide from solved, the cursor on the last place and the slide key at tick 16.
class TilesSolveTest : public TilesPlayTest {
 protected:
  void ScheduleSolvingSlide() {
    AtTick(14, 0.0, [&] {
      SetBoard(game, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 15});
      game.cursorX = 3, game.cursorY = 3;
    });
    TapAtTick(16, 0.2, "space");
    AtTick(16, 0.6, [&] { solvedPicture = Picture(); });
  }
  std::vector<u8> solvedPicture;
};

TEST_F(TilesSolveTest, StripesRunForTwentySixTicksThenTheNextKeyMakesANewPuzzleAndActs) {
  ScheduleSolvingSlide();
  AtTick(16, 0.7, [&] {
    ExpectBoardShown(kSolved);
    for (int r = 1; r < kPictureHeight; r += 2) {
      for (int c = 2; c < 16; ++c) {
        if (IsLabelCell(c, r)) {
          EXPECT_EQ(Attr(kPictureLeft + c, kPictureTop + r), 0x7E);
        }
      }
    }
  });
  // Step k paints each screen row in one colour, the stripes moving up one row a step.
  for (int k = 0; k < 25; ++k) {
    AtTick(17 + k, 0.5, [&, k] {
      SCOPED_TRACE(k);
      const std::vector<u8> now = Picture();
      for (size_t i = 0; i < kPictureBytes; i += 2) {
        const int row = kPictureTop + int(i / 2) / kPictureWidth;
        EXPECT_EQ(now[i], solvedPicture[i]);
        EXPECT_EQ(now[i + 1],
                  FlashColours[size_t(k + row) % 7] * 16 + (solvedPicture[i + 1] & 0x0F))
            << "cell " << i / 2;
      }
    });
  }
  TapAtTick(30, 0.2, "down");  // during the stripes: forgotten
  // From the 26th tick the board is shown as it was, and the game waits for a key.
  for (int tick = 42; tick < 50; ++tick) {
    AtTick(tick, 0.5, [&] {
      EXPECT_EQ(Picture(), solvedPicture);
      EXPECT_EQ(ToReading(game), kSolved);
    });
  }
  TapAtTick(50, 0.2, "right");
  AtTick(60, 0.0, [&] {
    const Reading tiles = ToReading(game);
    EXPECT_TRUE(IsPermutation(tiles));
    EXPECT_NE(tiles, kSolved);
    ExpectBoardShown(tiles);
    ExpectCursor(0, 3);  // the key that woke the game moved the cursor on from the last place
  });
  TapAtTick(62, 0.2, "esc");
  EXPECT_EQ(Play(), kHidePopup);
}

TEST_F(TilesSolveTest, EscAfterTheStripesHidesOverTheNewPuzzle) {
  ScheduleSolvingSlide();
  TapAtTick(50, 0.2, "esc");
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_LT(pc->NowNs(), pc::Machine::TickTimeNs(60));
  const Reading tiles = ToReading(game);
  EXPECT_TRUE(IsPermutation(tiles));
  EXPECT_NE(tiles, kSolved);
  const auto rows = ExpectedRows(tiles);
  const std::vector<u8> saved = SavedPicture();
  for (int r = 0; r < kPictureHeight; ++r) {
    std::string text;
    for (int c = 0; c < kPictureWidth; ++c) text += char(saved[size_t(r * kPictureWidth + c) * 2]);
    EXPECT_EQ(text, rows[r]) << "row " << r;
  }
}

TEST_F(TilesPlayTest, EscKeepsTheBoardAndCursorForTheNextCall) {
  FillScreen();
  const std::string before = Page();
  TapAtTick(14, 0.2, "right");
  TapAtTick(15, 0.2, "down");
  TapAtTick(20, 0.2, "esc");
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_EQ(Page(), before);
  ExpectCursor(1, 1);
  const Reading held = ToReading(game);
  const std::vector<u8> picture = SavedPicture();

  int t = Tick();
  TapAtTick(t + 1, 0.2, "left");  // waiting when the game comes back: forgotten
  pc->Compute(pc::Machine::TickTimeNs(3));
  t = Tick();
  AtTick(t + 1, 0.5, [&] {
    const std::vector<u8> now = Picture();
    for (size_t i = 0; i < kPictureBytes; i += 2) {
      const int c = int(i / 2) % kPictureWidth, r = int(i / 2) / kPictureWidth;
      EXPECT_EQ(now[i], picture[i]) << c << "," << r;
      const bool cursorPlace = r == 3 && c >= 5 && c <= 7;  // place (1, 1), blinking
      if (!cursorPlace) {
        EXPECT_EQ(now[i + 1], picture[i + 1]) << c << "," << r;
      }
    }
    EXPECT_EQ(ToReading(game), held);
  });
  AtTick(t + 4, 0.5, [&] { ExpectCursor(1, 1); });
  TapAtTick(t + 5, 0.2, "esc");
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_EQ(Page(), before);
  EXPECT_EQ(ToReading(game), held);
}

TEST_F(TilesPlayTest, F1AbandonsThePuzzleAndTheNextCallMakesANewOne) {
  FillScreen();
  const std::string before = Page();
  TapAtTick(14, 0.2, "right");
  TapAtTick(20, 0.2, "f1");
  EXPECT_EQ(Play(), kBackToMenu);
  EXPECT_EQ(Page(), before);
  EXPECT_TRUE(shell.GameInProgress.held());
  EXPECT_TRUE(std::all_of(shell.gameScreen.begin(), shell.gameScreen.end(),
                          [](u8 b) { return b == 0; }));  // the picture is not kept
  const Reading first = ToReading(game);

  shell.GameInProgress.Abandon();  // as the menu does
  const int t = Tick();            // the new puzzle is ready within about nine ticks
  AtTick(t + 12, 0.5, [&] {
    const Reading tiles = ToReading(game);
    EXPECT_TRUE(IsPermutation(tiles));
    EXPECT_NE(tiles, first);
    ExpectBoardShown(tiles);
    ExpectCursor(0, 0);
    EXPECT_TRUE(shell.GameInProgress.held());
  });
  TapAtTick(t + 13, 0.2, "esc");
  EXPECT_EQ(Play(), kHidePopup);
  EXPECT_EQ(Page(), before);
}

}  // namespace
}  // namespace kestrilo
