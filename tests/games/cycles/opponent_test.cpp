#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "games/cycles/arena.h"
#include "tests/support/model_fixture.h"

namespace kestrilo {
namespace {

using testing::ModelFixture;

constexpr u8 kWall = 9;
constexpr i8 kUp = 0, kRight = 1, kDown = 2, kLeft = 3;

class CyclesOpponentTest : public ModelFixture {
 protected:
  void SetUp() override {
    UseTestWindow(*tk, kCyclesWindow);
    tk->FillWindow(kUpperHalfBlock, 0, 0);
  }

  // A cleared arena with walls, the opponent at (x, y) and the player far away in a corner.
  void Arena(i8 x, i8 y, i8 heading, std::initializer_list<std::pair<int, int>> walls) {
    tk->FillWindow(kUpperHalfBlock, 0, 0);
    for (auto [wx, wy] : walls) tk->SetPixel(u8(wx), u8(wy), kWall);
    game.opponentX = x;
    game.opponentY = y;
    game.opponentHeading = heading;
    game.playerX = 22;
    game.playerY = 23;
    game.straightRun = 0;
    game.decisionCount = 0;
    game.randomRange = 10;
    game.opponentCrashed = false;
  }

  // Seeds the generator with the first seed from `from` on whose draws from `ranges` come out as
  // `wanted` says, and returns it.
  uint32_t SeedWhere(std::vector<u16> ranges, std::function<bool(const std::vector<u16>&)> wanted,
                     uint32_t from = 1) {
    for (uint32_t seed = from;; ++seed) {
      tk->randomSeed = seed;
      std::vector<u16> draws;
      for (u16 n : ranges) draws.push_back(tk->Random(n));
      if (wanted(draws)) {
        tk->randomSeed = seed;
        return seed;
      }
    }
  }

  CyclesState game;
};

TEST_F(CyclesOpponentTest, WalledInItCrashesIntoTheCellAheadAndPaintsNothing) {
  struct Case {
    i8 x, y, heading;
    std::pair<int, int> wallA, wallB, wallC;
    i8 endX, endY;
  };
  const Case kCases[] = {
      {5, 5, kUp, {5, 4}, {4, 5}, {6, 5}, 5, 4},
      {0, 0, kUp, {1, 0}, {1, 0}, {1, 0}, 0, -1},  // the edges are two of the walls
      {22, 12, kRight, {22, 11}, {22, 13}, {22, 13}, 23, 12},
      {10, 10, kDown, {10, 11}, {9, 10}, {11, 10}, 10, 11},
  };
  for (const Case& c : kCases) {
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
      tk->randomSeed = seed;
      Arena(c.x, c.y, c.heading, {c.wallA, c.wallB, c.wallC});
      const std::string before = Page();
      OpponentStep(*tk, game);
      EXPECT_TRUE(game.opponentCrashed) << int(c.x) << "," << int(c.y);
      EXPECT_EQ(game.opponentX, c.endX);
      EXPECT_EQ(game.opponentY, c.endY);
      EXPECT_EQ(game.opponentHeading, c.heading);
      EXPECT_EQ(Page(), before);
    }
  }
}

TEST_F(CyclesOpponentTest, APassageOnePixelWideIsRefusedHalfTheTimeButNeverCrashesIt) {
  // Up from (5, 5) the way ahead is free and both of its diagonal neighbours are walls.
  for (bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "taken");
    SeedWhere({2}, [&](auto& d) { return (d[0] != 0) == refused; });
    Arena(5, 5, kUp, {{4, 4}, {6, 4}, {4, 5}, {6, 5}});
    game.straightRun = 4;
    OpponentStep(*tk, game);
    EXPECT_FALSE(game.opponentCrashed);
    EXPECT_EQ(game.opponentX, 5);
    EXPECT_EQ(game.opponentY, 4);
    EXPECT_EQ(tk->GetPixel(5, 4), kOpponentColour);
    EXPECT_EQ(game.straightRun, refused ? 0 : 3);  // a refusal counts as a forced turn

    // With the left side open, a refusal turns there instead.
    SeedWhere({2}, [&](auto& d) { return (d[0] != 0) == refused; });
    Arena(5, 5, kUp, {{4, 4}, {6, 4}, {6, 5}});
    game.straightRun = 4;
    game.lastTurn = 1;
    OpponentStep(*tk, game);
    EXPECT_EQ(game.opponentHeading, refused ? kLeft : kUp);
    EXPECT_EQ(game.opponentX, refused ? 4 : 5);
    EXPECT_EQ(game.opponentY, refused ? 5 : 4);
    EXPECT_EQ(game.lastTurn, refused ? -1 : 1);
  }
}

TEST_F(CyclesOpponentTest, AForcedTurnRepeatsTheLastSenseOnlyOnceInTwelve) {
  struct Case {
    i8 lastTurn;
    double rightShare;
  };
  constexpr Case kCases[] = {{-1, 11.0 / 12}, {1, 1.0 / 12}, {0, 0.5}};
  constexpr int kTrials = 12000;
  tk->randomSeed = 4711;
  for (const Case& c : kCases) {
    int rights = 0;
    for (int i = 0; i < kTrials; ++i) {
      Arena(10, 10, kUp, {{10, 9}});
      game.lastTurn = c.lastTurn;
      OpponentStep(*tk, game);
      ASSERT_NE(game.opponentHeading, kUp);
      const bool right = game.opponentHeading == kRight;
      rights += right;
      ASSERT_EQ(game.lastTurn, right ? 1 : -1);
      ASSERT_EQ(game.opponentX, right ? 11 : 9);
    }
    EXPECT_NEAR(double(rights) / kTrials, c.rightShare, 0.02) << "after " << int(c.lastTurn);
  }
}

TEST_F(CyclesOpponentTest, AFreeTurnInTheLastSenseIsWithdrawnTwiceInThree) {
  // The player is two steps to the right: a pursuit always tries the right turn.
  struct Case {
    i8 lastTurn;
    double pursuitTurns;  // share of pursuits that turn right
    double randomRights;  // share of random turns that end up right, and left
    double randomLefts;
  };
  constexpr Case kCases[] = {
      {1, 1.0 / 3, 1.0 / 6, 0.5}, {-1, 1.0, 0.5, 1.0 / 6}, {0, 1.0, 0.5, 0.5}};
  constexpr int kTrials = 30000;
  tk->randomSeed = 815;
  for (const Case& c : kCases) {
    int pursuits = 0, pursuitRights = 0, randoms = 0, randomRights = 0, randomLefts = 0;
    for (int i = 0; i < kTrials; ++i) {
      Arena(10, 10, kUp, {});
      game.playerX = 12;
      game.playerY = 10;
      game.lastTurn = c.lastTurn;
      OpponentStep(*tk, game);
      const bool right = game.opponentHeading == kRight;
      const bool left = game.opponentHeading == kLeft;
      if (right || left) {
        ASSERT_EQ(game.lastTurn, right ? 1 : -1);
      }
      if (game.straightRun == 5) {
        ++pursuits;
        pursuitRights += right;
        ASSERT_FALSE(left);
      } else if (game.straightRun == 3) {
        ++randoms;
        randomRights += right;
        randomLefts += left;
      } else {
        ASSERT_EQ(game.opponentHeading, kUp);
      }
    }
    SCOPED_TRACE(int(c.lastTurn));
    EXPECT_NEAR(double(pursuits) / kTrials, 0.3, 0.02);
    EXPECT_NEAR(double(randoms) / kTrials, 0.1, 0.01);
    EXPECT_NEAR(double(pursuitRights) / pursuits, c.pursuitTurns, 0.03);
    EXPECT_NEAR(double(randomRights) / randoms, c.randomRights, 0.04);
    EXPECT_NEAR(double(randomLefts) / randoms, c.randomLefts, 0.04);
  }
}

TEST_F(CyclesOpponentTest, PursuitBesideTheEdgeChoosesTheOutsideCellAndGoesStraightOn) {
  // The cell outside compares as nearer than the one inside, which would bring the opponent
  // nearer and which is never tried.
  struct Case {
    i8 x, y, heading, playerX, playerY, endX, endY;
  };
  constexpr Case kCases[] = {
      {0, 10, kUp, 2, 15, 0, 9},      // left of it is x = -1
      {10, 0, kRight, 15, 2, 11, 0},  // left of it is y = -1
  };
  for (const Case& c : kCases) {
    uint32_t seed = 0;
    for (int k = 0; k < 5; ++k) {
      seed = SeedWhere(
          {2, 10}, [](auto& d) { return d[1] >= 1 && d[1] <= 3; }, seed + 1);
      Arena(c.x, c.y, c.heading, {});
      game.playerX = c.playerX;
      game.playerY = c.playerY;
      game.lastTurn = 0;
      OpponentStep(*tk, game);
      EXPECT_EQ(game.opponentHeading, c.heading);
      EXPECT_EQ(game.opponentX, c.endX);
      EXPECT_EQ(game.opponentY, c.endY);
      EXPECT_EQ(game.straightRun, 5);
      EXPECT_EQ(game.lastTurn, 0);
      EXPECT_FALSE(game.opponentCrashed);
    }
  }
}

// A draw that allows a pursuit turns the opponent towards a player twelve steps away (steps
// along x plus steps along y), and not towards one thirteen steps away.
TEST_F(CyclesOpponentTest, APursuitReachesAPlayerTwelveStepsAwayButNotThirteen) {
  struct Case {
    i8 playerX, playerY;
    i8 heading;  // after the step
    i8 straightRun;
  };
  // The opponent is at (10, 10), heading up.
  constexpr Case kCases[] = {
      {22, 10, kRight, 5},  // 12 to the right
      {0, 12, kLeft, 5},    // 10 to the left and 2 down
      {16, 4, kRight, 5},   // 6 to the right and 6 up
      {22, 11, kUp, 0},     // 12 to the right and 1 down
      {0, 13, kUp, 0},      // 10 to the left and 3 down
      {3, 16, kUp, 0},      // 7 to the left and 6 down
  };
  for (const Case& c : kCases) {
    uint32_t seed = 0;
    for (int k = 0; k < 5; ++k) {
      seed = SeedWhere(
          {2, 10}, [](auto& d) { return d[1] >= 1 && d[1] <= 3; }, seed + 1);
      Arena(10, 10, kUp, {});
      game.playerX = c.playerX;
      game.playerY = c.playerY;
      game.lastTurn = 0;
      OpponentStep(*tk, game);
      SCOPED_TRACE(std::to_string(c.playerX) + "," + std::to_string(c.playerY));
      EXPECT_EQ(game.opponentHeading, c.heading);
      EXPECT_EQ(game.straightRun, c.straightRun);
    }
  }
}

TEST_F(CyclesOpponentTest, AfterSixtyDecisionsTheRangeWidensToThirty) {
  struct Case {
    u16 countBefore;
    i8 straightRun;
    u16 countAfter;
    u8 range;
  };
  constexpr Case kCases[] = {{59, 0, 60, 10}, {60, 0, 61, 30}, {60, 1, 61, 30}, {60, 2, 60, 10}};
  tk->randomSeed = 3;
  for (const Case& c : kCases) {
    Arena(5, 20, kUp, {});
    game.playerX = 20;
    game.playerY = 0;
    game.decisionCount = c.countBefore;
    game.straightRun = c.straightRun;
    OpponentStep(*tk, game);
    EXPECT_EQ(game.decisionCount, c.countAfter) << c.countBefore << " run " << int(c.straightRun);
    EXPECT_EQ(game.randomRange, c.range) << c.countBefore << " run " << int(c.straightRun);
  }
  // The draws now come from the wider range.
  u8 highest = 0;
  for (int i = 0; i < 300; ++i) {
    Arena(5, 20, kUp, {});
    game.decisionCount = 61;
    game.randomRange = 30;
    OpponentStep(*tk, game);
    highest = std::max(highest, game.randomDraw);
  }
  EXPECT_GE(highest, 20);
  EXPECT_LE(highest, 29);
}

}  // namespace
}  // namespace kestrilo
