// The board itself: the solved order, the slide towards the gap and the random mixing.
#include "games/tiles/tiles.h"

namespace kestrilo {

namespace {

constexpr int kShuffleSteps = 160;
// A tick count is a block of eight ticks and a position in it; the mixing starts at a block's
// first tick and may end at the first odd tick or at the block's end.
constexpr u8 kTickBlockMask = 0xF8;
constexpr u8 kTickBlockOrOddMask = 0xF9;

u8 SolvedTile(int x, int y) {
  return u8(kBoardSide * y + x + 1);
}

// The first gap in reading order; there is always exactly one.
void FindGap(const TilesState& game, int& gx, int& gy) {
  for (gy = 0; gy < kBoardSide; ++gy) {
    for (gx = 0; gx < kBoardSide; ++gx) {
      if (game.board[gx][gy] == kGap) return;
    }
  }
}

}  // namespace

void SetSolvedOrder(TilesState& game) {
  for (int y = 0; y < kBoardSide; ++y) {
    for (int x = 0; x < kBoardSide; ++x) game.board[x][y] = SolvedTile(x, y);
  }
  game.board[kBoardSide - 1][kBoardSide - 1] = kGap;
}

bool IsSolved(const TilesState& game) {
  // Walk in reading order while each place holds its own number; no tile is numbered 16, so the
  // walk stops at the last place at the latest, and only there when tiles 1 to 15 are in order.
  int place = 0;
  while (place < kBoardSide * kBoardSide - 1) {
    const int x = place % kBoardSide, y = place / kBoardSide;
    if (game.board[x][y] != SolvedTile(x, y)) break;
    ++place;
  }
  return place == kBoardSide * kBoardSide - 1;
}

bool SlideTiles(TilesState& game, int x, int y) {
  int gx = 0, gy = 0;
  FindGap(game, gx, gy);
  if ((y == gy) == (x == gx)) return false;  // on the gap, or off its row and column
  auto& b = game.board;
  if (y == gy && x > gx) {
    for (int i = gx + 1; i <= x; ++i) b[i - 1][gy] = b[i][gy];
  } else if (y == gy) {
    for (int i = gx - 1; i >= x; --i) b[i + 1][gy] = b[i][gy];
  } else if (y > gy) {
    for (int i = gy + 1; i <= y; ++i) b[gx][i - 1] = b[gx][i];
  } else {
    for (int i = gy - 1; i >= y; --i) b[gx][i + 1] = b[gx][i];
  }
  b[x][y] = kGap;
  return true;
}

void ShuffleBoard(Toolkit& tk, TilesState& game) {
  SetSolvedOrder(game);
  const u8 t = tk.ReadTickByte() & kTickBlockMask;
  while ((tk.ReadTickByte() & kTickBlockMask) == t) {
  }
  const u8 block = tk.ReadTickByte() & kTickBlockMask;
  // The gap starts in the last row, so the first slide of each step runs along the gap's row and
  // the second along its column.
  int y = kBoardSide - 1;
  int n = 1;
  do {
    const int x = tk.Random(kBoardSide);
    SlideTiles(game, x, y);
    y = tk.Random(kBoardSide);
    SlideTiles(game, x, y);
    if (x == y) DrawTiles(tk, game);  // lets the player watch the mixing
    ++n;
  } while (n <= kShuffleSteps || (tk.ReadTickByte() & kTickBlockOrOddMask) == block);
}

}  // namespace kestrilo
