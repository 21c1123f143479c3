#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include "games/tiles/tiles.h"
#include "tests/support/model_fixture.h"

namespace kestrilo {
namespace {

using testing::ModelFixture;
using Reading = std::array<u8, 16>;  // the board row by row from the top, each from the left

TilesState FromReading(const Reading& tiles) {
  TilesState game;
  for (int i = 0; i < 16; ++i) game.board[i % 4][i / 4] = tiles[i];
  return game;
}

Reading ToReading(const TilesState& game) {
  Reading tiles{};
  for (int i = 0; i < 16; ++i) tiles[i] = game.board[i % 4][i / 4];
  return tiles;
}

constexpr Reading kSolved = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0};

struct SlideCase {
  const char* name;
  Reading before;
  int x, y;
  bool moves;
  Reading after;
};

// clang-format off
const SlideCase kSlideCases[] = {
    {"RowRightwardsThreeTiles",
     {1, 2, 3, 4,  5, 6, 7, 8,  9, 10, 11, 0,  13, 14, 15, 12}, 0, 2, true,
     {1, 2, 3, 4,  5, 6, 7, 8,  0, 9, 10, 11,  13, 14, 15, 12}},
    {"RowLeftwardsTwoTiles",
     {1, 2, 3, 4,  0, 5, 6, 7,  9, 10, 11, 8,  13, 14, 15, 12}, 2, 1, true,
     {1, 2, 3, 4,  5, 6, 0, 7,  9, 10, 11, 8,  13, 14, 15, 12}},
    {"ColumnUpwardsThreeTiles",
     {1, 0, 3, 4,  5, 2, 7, 8,  9, 6, 11, 12,  13, 10, 14, 15}, 1, 3, true,
     {1, 2, 3, 4,  5, 6, 7, 8,  9, 10, 11, 12,  13, 0, 14, 15}},
    {"ColumnDownwardsOneTile",
     {1, 2, 3, 4,  5, 6, 7, 8,  9, 10, 11, 12,  13, 14, 15, 0}, 3, 2, true,
     {1, 2, 3, 4,  5, 6, 7, 8,  9, 10, 11, 0,  13, 14, 15, 12}},
    {"ColumnDownwardsThreeTiles",
     {1, 2, 3, 4,  5, 6, 7, 8,  9, 10, 11, 12,  0, 13, 14, 15}, 0, 0, true,
     {0, 2, 3, 4,  1, 6, 7, 8,  5, 10, 11, 12,  9, 13, 14, 15}},
    {"OnTheGap", kSolved, 3, 3, false, kSolved},
    {"OffTheGapsRowAndColumn", kSolved, 2, 2, false, kSolved},
};
// clang-format on

TEST(TilesBoard, SlidesMoveTilesTowardsTheGapWhichEndsOnThePlace) {
  for (const SlideCase& c : kSlideCases) {
    SCOPED_TRACE(c.name);
    TilesState game = FromReading(c.before);
    EXPECT_EQ(SlideTiles(game, c.x, c.y), c.moves);
    EXPECT_EQ(ToReading(game), c.after);
  }
}

TEST(TilesBoard, SolvedOnlyInOrderWithTheGapLast) {
  EXPECT_TRUE(IsSolved(FromReading(kSolved)));
  EXPECT_FALSE(IsSolved(FromReading({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 15})));
  EXPECT_FALSE(IsSolved(FromReading({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})));
  EXPECT_FALSE(IsSolved(FromReading({2, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0})));
  TilesState game;
  SetSolvedOrder(game);
  EXPECT_EQ(ToReading(game), kSolved);
}

TEST(TilesBoard, LabelsWriteZeroAsTheLetterO) {
  EXPECT_EQ(Str(TileLabel(0)), "  ");
  EXPECT_EQ(Str(TileLabel(5)), "5 ");
  EXPECT_EQ(Str(TileLabel(10)), "1O");
  EXPECT_EQ(Str(TileLabel(15)), "15");
}

// A board can be solved exactly when the parity of its permutation (the gap counted as 16)
// equals the parity of the gap's distance from the last place: every slide of k tiles is a
// cycle of k + 1 places and moves the gap k places.
bool Solvable(const Reading& tiles) {
  int inversions = 0;
  int gapPlace = 0;
  for (int i = 0; i < 16; ++i) {
    if (tiles[i] == 0) gapPlace = i;
    for (int j = i + 1; j < 16; ++j) {
      const int a = tiles[i] == 0 ? 16 : tiles[i], b = tiles[j] == 0 ? 16 : tiles[j];
      if (a > b) ++inversions;
    }
  }
  const int distance = (3 - gapPlace % 4) + (3 - gapPlace / 4);
  return inversions % 2 == distance % 2;
}

TEST(TilesBoard, TheParityRuleTellsAnUnsolvableBoard) {
  EXPECT_TRUE(Solvable(kSolved));
  EXPECT_FALSE(Solvable({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14, 0}));
  EXPECT_TRUE(Solvable({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0, 15}));
}

class TilesShuffleTest : public ModelFixture {
 protected:
  // Shuffles from `seed` and returns how many numbers were drawn.
  int ShuffleCountingDraws(uint32_t seed) {
    UseTestWindow(*tk, kTilesWindow);
    tk->randomSeed = seed;
    Toolkit counter(*pc);  // replays the generator
    counter.randomSeed = seed;
    ShuffleBoard(*tk, game);
    int draws = 0;
    while (counter.randomSeed != tk->randomSeed && draws < 10'000'000) {
      counter.Random(4);
      ++draws;
    }
    return draws;
  }
  int Tick() const { return int(pc->TicksDelivered()); }
  TilesState game;
};

TEST_F(TilesShuffleTest, EveryShuffledBoardIsSolvableAndMixed) {
  int mixed = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    const u8 startTick = tk->ReadTickByte();
    const int draws = ShuffleCountingDraws(seed * 2654435761u);
    // It starts mixing at the beginning of the next block of eight ticks and, the steps made,
    // stops at the first odd tick.
    const u8 endTick = tk->ReadTickByte();
    EXPECT_NE(endTick & 0xF8, startTick & 0xF8);
    EXPECT_EQ(endTick & 7, 1);
    EXPECT_EQ(draws % 2, 0);
    EXPECT_GE(draws / 2, 160);
    Reading tiles = ToReading(game);
    EXPECT_TRUE(Solvable(tiles));
    if (tiles != kSolved) ++mixed;
    std::sort(tiles.begin(), tiles.end());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(tiles[i], i);
  }
  EXPECT_GE(mixed, 59);
}

// As on a slow machine: the tick count turns odd as soon as the new block of eight begins, so
// only the 160 steps hold the shuffle.
TEST_F(TilesShuffleTest, MakesJust160StepsWhenTheTickTurnsOddMeanwhile) {
  for (uint32_t seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE(seed);
    Boot({});  // the BIOS count and the ticks delivered agree again
    const int blockStart = (Tick() / 8 + 1) * 8;
    bool bumped = false;
    std::function<void()> probe = [&] {
      const u16 tickLow = pc::bda::kTickCount;
      if (pc->memory.Read8(pc::bda::kSegment, tickLow) == u8(blockStart)) {
        pc->memory.Write8(pc::bda::kSegment, tickLow, u8(blockStart + 1));
        bumped = true;
        return;
      }
      timeline.At(pc->NowNs() + 1000, probe);
    };
    timeline.At(pc::Machine::TickTimeNs(uint64_t(blockStart)), probe);
    EXPECT_EQ(ShuffleCountingDraws(seed * 40503u), 2 * 160);
    EXPECT_TRUE(bumped);
    EXPECT_TRUE(timeline.Empty());
  }
}

}  // namespace
}  // namespace kestrilo
