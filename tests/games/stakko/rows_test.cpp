/*
 * Paints rows of hex colour digits into an open field, runs ClearFullRows around a pivot row, and
 * compares the returned count and the whole field with what is expected. Two further tests measure
 * emulated time: the flashing that precedes removal, and the absence of any wait when no row is
 * full.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "tests/games/stakko/stakko_fixture.h"

namespace kestrilo {
namespace {

using FieldRows = std::map<int, std::string>;  // rows not listed are empty

class StakkoRowsTest : public testing::StakkoFixture {
 protected:
  void SetUp() override {
    StakkoFixture::SetUp();
    OpenEmptyField();
  }

  void SetField(const FieldRows& rows) {
    for (const auto& [y, colours] : rows) PaintRow(y, colours);
  }
  // Checks all 20 rows, so a block left behind in an unlisted row fails too.
  void ExpectField(const FieldRows& rows) {
    for (int y = 0; y < 20; ++y) {
      const auto it = rows.find(y);
      EXPECT_EQ(Row(y), it == rows.end() ? "0000000000" : it->second) << "row " << y;
    }
  }
};

struct RowsCase {
  const char* name;
  FieldRows before;
  // A piece covers at most the rows from two above its pivot to one below; upright with pivot row
  // 18 that is rows 16 to 19.
  i8 pivotRow;
  int removed;
  FieldRows after;
};

const RowsCase kRowsCases[] = {
    {"four under an upright piece, the rows above come down with their colours",
     {{12, "1200000000"},
      {15, "0000000AB0"},
      {16, "123456789A"},
      {17, "BCDEF12345"},
      {18, "6789ABCDEF"},
      {19, "CCCCCCCCCC"}},
     18,
     4,
     {{16, "1200000000"}, {19, "0000000AB0"}}},
    {"two at the bottom while row 0 holds blocks",
     {{0, "C00000000C"}, {17, "0120000000"}, {18, "9999999999"}, {19, "AAAAAAAAAA"}},
     18,
     2,
     {{2, "C00000000C"}, {19, "0120000000"}}},
    {"two apart, the row between them stays",
     {{14, "0000300000"}, {15, "5555555555"}, {16, "0707000000"}, {17, "6666666666"}},
     16,
     2,
     {{16, "0000300000"}, {17, "0707000000"}}},
    {"a full row 0 stays",
     {{0, "1111111111"}, {1, "0200000000"}},
     1,
     0,
     {{0, "1111111111"}, {1, "0200000000"}}},
    {"a full row 1 goes and a full row 0 comes down in its place",
     {{0, "1111111111"}, {1, "2222222222"}},
     1,
     1,
     {{1, "1111111111"}}},
    {"a full row beyond the piece's reach is not examined",
     {{10, "1111111111"}, {19, "2222222220"}},
     18,
     0,
     {{10, "1111111111"}, {19, "2222222220"}}},
};

TEST_F(StakkoRowsTest, RemovesTheFullRowsAroundThePivot) {
  for (const RowsCase& c : kRowsCases) {
    SCOPED_TRACE(c.name);
    // SetField paints only the listed rows, so the previous case's blocks must be wiped first.
    tk->FillWindow(kUpperHalfBlock, 0, 0);
    SetField(c.before);
    EXPECT_EQ(ClearFullRows(*tk, c.pivotRow), c.removed);
    ExpectField(c.after);
  }
}

TEST_F(StakkoRowsTest, FullRowsFlashWhiteFourTimes) {
  SetField({{18, "1111111111"}, {19, "2222222222"}});
  int whitePhases = 0;
  bool white = false;
  std::function<void()> sample = [&] {
    const bool now = Row(18) == "FFFFFFFFFF" && Row(19) == "FFFFFFFFFF";
    // Counts only the change to white. Sampling ten times a tick sees each phase repeatedly, and
    // both rows must be white at once.
    if (now && !white) ++whitePhases;
    white = now;
    AtTicks(0.1, sample);
  };
  AtTicks(0, sample);
  // SetUp aligned the clock to a tick change, so eight waits take almost exactly eight ticks; a
  // start in mid-tick would shorten the first.
  const int64_t start = pc->NowNs();
  EXPECT_EQ(ClearFullRows(*tk, 19), 2);
  EXPECT_EQ(whitePhases, 4);
  // Eight waits of one tick change each.
  EXPECT_GT(TicksSince(start), 7.9);
  EXPECT_LT(TicksSince(start), 8.1);
}

TEST_F(StakkoRowsTest, NoFullRowCostsNoTime) {
  // One empty cell in the last column is enough to keep the row from being full.
  SetField({{19, "1111111110"}});
  const int64_t start = pc->NowNs();
  EXPECT_EQ(ClearFullRows(*tk, 19), 0);
  EXPECT_LT(TicksSince(start), 0.1);
}

}  // namespace
}  // namespace kestrilo
