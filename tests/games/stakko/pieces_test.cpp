/*
 * Checks piece geometry against hand-drawn pictures: a picture becomes a set of field coordinates,
 * the piece is drawn, and the lit pixels read back must form the same set. Further cases probe
 * spawn positions, the field's limits and collisions with blocks already there. The drawing tests
 * share one open field, so each drawn piece is erased with colour 0 before the next check relies
 * on an empty field.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "games/stakko/pieces.h"
#include "tests/games/stakko/stakko_fixture.h"

namespace kestrilo {
namespace {

using Cells = std::set<std::pair<int, int>>;

class StakkoPiecesTest : public testing::StakkoFixture {
 protected:
  void SetUp() override {
    StakkoFixture::SetUp();
    OpenEmptyField();
  }

  // Scans the 10 by 20 field only, so a pixel drawn above row 0 or past a wall does not show up
  // here. Any colour but 0 counts as lit.
  Cells LitCells() const {
    Cells lit;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 10; ++x) {
        if (Pixel(x, y) != 0) lit.insert({x, y});
      }
    }
    return lit;
  }
};

// A picture's rows run from top to bottom, separated by "/"; P is the pivot, X another cell.
Cells CellsOfPicture(const std::string& picture, int pivotX, int pivotY) {
  std::vector<std::string> rows(1);
  for (char c : picture) {
    if (c == '/') rows.emplace_back();
    // Other characters, such as the spaces around "/", are dropped, so they never shift a column.
    if (c == 'X' || c == 'P' || c == '.') rows.back() += c;
  }
  // The pivot's place in the picture is subtracted from each cell. In ".X / .P / XX" it is column
  // 1, row 1, so with the pivot at (5, 5) the cells are (5, 4), (5, 5), (4, 6) and (5, 6).
  int px = 0, py = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    const size_t p = rows[r].find('P');
    if (p != std::string::npos) px = int(p), py = int(r);
  }
  Cells cells;
  for (size_t r = 0; r < rows.size(); ++r) {
    for (size_t c = 0; c < rows[r].size(); ++c) {
      if (rows[r][c] != '.') cells.insert({pivotX + int(c) - px, pivotY + int(r) - py});
    }
  }
  return cells;
}

struct Shape {
  u8 kind;
  u8 rotation;
  const char* picture;
};

constexpr Shape kShapes[] = {
    {1, 0, "XXPX"},      {1, 1, "X / X / P / X"}, {1, 2, "XXPX"},      {1, 3, "X / X / P / X"},
    {2, 0, "XPX / X.."}, {2, 1, "XX / .P / .X"},  {2, 2, "..X / XPX"}, {2, 3, "X. / P. / XX"},
    {3, 0, "XPX / ..X"}, {3, 1, ".X / .P / XX"},  {3, 2, "X.. / XPX"}, {3, 3, "XX / P. / X."},
    {4, 0, ".PX / XX."}, {4, 1, "X. / PX / .X"},  {4, 2, ".PX / XX."}, {4, 3, "X. / PX / .X"},
    {5, 0, "XP. / .XX"}, {5, 1, ".X / PX / X."},  {5, 2, "XP. / .XX"}, {5, 3, ".X / PX / X."},
    {6, 0, "XP / XX"},   {6, 1, "XP / XX"},       {6, 2, "XP / XX"},   {6, 3, "XP / XX"},
    {7, 0, "XPX / .X."}, {7, 1, ".X / XP / .X"},  {7, 2, ".X. / XPX"}, {7, 3, "X. / PX / X."},
};

// Indexed by kind, with entry 0 as filler, while PieceColours starts at kind 1. The values are
// written out again so that a change to that table is noticed.
constexpr u8 kKindColours[8] = {0, 0x0C, 0x0D, 0x0E, 0x0B, 0x06, 0x09, 0x0A};

TEST_F(StakkoPiecesTest, EveryRotationCoversItsPictureInItsKindsColour) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(::testing::Message() << "kind " << int(s.kind) << " rotation " << int(s.rotation));
    DrawPiece(*tk, s.kind, s.rotation, 5, 5, PieceColours[s.kind - 1]);
    EXPECT_EQ(LitCells(), CellsOfPicture(s.picture, 5, 5));
    for (const auto& [x, y] : LitCells()) EXPECT_EQ(Pixel(x, y), kKindColours[s.kind]);
    DrawPiece(*tk, s.kind, s.rotation, 5, 5, 0);
    EXPECT_TRUE(LitCells().empty());
  }
}

// Expected cells are absolute, so a changed spawn point or a changed rotation 0 shape fails here.
// Kind 5 starts one row lower than the others: its top cells are in row 1.
TEST_F(StakkoPiecesTest, NewPiecesStartInsideTheTopRows) {
  const Cells starts[8] = {
      {},
      {{3, 0}, {4, 0}, {5, 0}, {6, 0}},
      CellsOfPicture("XPX / X..", 4, 0),
      CellsOfPicture("XPX / ..X", 4, 0),
      CellsOfPicture(".PX / XX.", 4, 0),
      {{3, 1}, {4, 1}, {4, 2}, {5, 2}},
      {{4, 0}, {5, 0}, {4, 1}, {5, 1}},
      CellsOfPicture("XPX / .X.", 4, 0),
  };
  for (u8 kind = 1; kind <= 7; ++kind) {
    SCOPED_TRACE(int(kind));
    const FieldPoint p = SpawnPosition(kind);
    DrawPiece(*tk, kind, 0, p.x, p.y, 1);
    EXPECT_EQ(LitCells(), starts[kind]);
    DrawPiece(*tk, kind, 0, p.x, p.y, 0);
  }
}

TEST(StakkoFieldTest, OutOfFieldAllowsOnlyRowsAboveTheTop) {
  EXPECT_FALSE(OutOfField(0, -1));
  EXPECT_FALSE(OutOfField(0, -2));
  EXPECT_FALSE(OutOfField(9, 19));
  EXPECT_TRUE(OutOfField(0, 20));
  EXPECT_TRUE(OutOfField(-1, 0));
  EXPECT_TRUE(OutOfField(10, 0));
}

TEST(StakkoFieldTest, PieceOutOfFieldAtTheWallsAndTheFloor) {
  struct Case {
    u8 kind, rotation;
    i8 x, y;
    bool out;
  };
  // Most cases come in pairs on both sides of a limit. Kind 1 flat reaches two cells left of its
  // pivot, so x = 2 fits and x = 1 puts a cell at -1; upright it reaches one row down, so y = 18
  // fits and y = 19 does not.
  constexpr Case kCases[] = {
      {1, 0, 2, 0, false}, {1, 0, 1, 0, true},   {1, 0, 8, 0, false}, {1, 0, 9, 0, true},
      {1, 1, 0, 0, false}, {1, 1, 9, 18, false}, {1, 1, 9, 19, true}, {1, 3, -1, 5, true},
      {1, 3, 10, 5, true}, {7, 1, 0, 5, true},   {7, 1, 9, 5, false}, {3, 3, 9, 5, true},
      {3, 3, 8, 0, false}, {5, 0, 8, 18, false}, {5, 0, 8, 19, true}, {6, 2, 0, 5, true},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(PieceOutOfField(c.kind, c.rotation, c.x, c.y), c.out)
        << "kind " << int(c.kind) << " rotation " << int(c.rotation) << " at " << int(c.x) << ","
        << int(c.y);
  }
}

// The frame's lower half-row above the field reads as colour 8 in the colour modes, so cells
// above row 0 must be skipped, not tested.
TEST_F(StakkoPiecesTest, CellsAboveTheFieldNeitherCollideNorDraw) {
  // Without a lit pixel up there, the collision check below would pass even if cells above the
  // field were tested.
  ASSERT_NE(Pixel(0, -1), 0);
  EXPECT_FALSE(PieceHitsBlocks(*tk, 1, 1, 0, 0));
  DrawPiece(*tk, 1, 1, 0, 0, 0x0C);
  EXPECT_EQ((Cells{{0, 0}, {0, 1}}), LitCells());
  EXPECT_EQ(Attr(8, 2), 0x87);  // the frame cell above is untouched
  DrawPiece(*tk, 1, 1, 0, 0, 0);

  // One block at (0, 1) serves all the checks below; the last two pieces stay clear of it, at
  // columns 3 to 6 and 1 to 2.
  tk->SetPixel(0, 1, 3);
  EXPECT_TRUE(PieceHitsBlocks(*tk, 1, 1, 0, 0));  // a lower cell
  EXPECT_TRUE(PieceHitsBlocks(*tk, 6, 0, 1, 0));  // another piece's cell
  EXPECT_TRUE(PieceHitsBlocks(*tk, 6, 0, 0, 1));  // the pivot
  EXPECT_FALSE(PieceHitsBlocks(*tk, 1, 0, 5, 1));
  EXPECT_FALSE(PieceHitsBlocks(*tk, 6, 0, 2, 0));
}

}  // namespace
}  // namespace kestrilo
