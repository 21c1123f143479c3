// Piece geometry and the fit test, read straight from the screen's pixels.
#include "games/stakko/pieces.h"

namespace kestrilo {

namespace {

// The three cells besides the pivot, as (dx, dy), kind by kind and rotation by rotation. Every
// offset lies in -2 to +1, so a piece reaches at most two rows above and one row below its pivot.
struct CellOffset {
  i8 dx;
  i8 dy;
};

constexpr CellOffset PieceShapes[7][4][3] = {
    // 1: XXPX lying, upright with the pivot third from the top.
    {{{-2, 0}, {-1, 0}, {1, 0}},
     {{0, -1}, {0, 1}, {0, -2}},
     {{-2, 0}, {-1, 0}, {1, 0}},
     {{0, -1}, {0, 1}, {0, -2}}},
    // 2
    {{{-1, 1}, {-1, 0}, {1, 0}},
     {{-1, -1}, {0, -1}, {0, 1}},
     {{-1, 0}, {1, 0}, {1, -1}},
     {{0, -1}, {0, 1}, {1, 1}}},
    // 3
    {{{-1, 0}, {1, 0}, {1, 1}},
     {{0, -1}, {0, 1}, {-1, 1}},
     {{-1, -1}, {-1, 0}, {1, 0}},
     {{1, -1}, {0, -1}, {0, 1}}},
    // 4
    {{{-1, 1}, {0, 1}, {1, 0}},
     {{0, -1}, {1, 0}, {1, 1}},
     {{-1, 1}, {0, 1}, {1, 0}},
     {{0, -1}, {1, 0}, {1, 1}}},
    // 5
    {{{-1, 0}, {0, 1}, {1, 1}},
     {{0, 1}, {1, 0}, {1, -1}},
     {{-1, 0}, {0, 1}, {1, 1}},
     {{0, 1}, {1, 0}, {1, -1}}},
    // 6: the square looks the same in every rotation.
    {{{-1, 0}, {-1, 1}, {0, 1}},
     {{-1, 0}, {-1, 1}, {0, 1}},
     {{-1, 0}, {-1, 1}, {0, 1}},
     {{-1, 0}, {-1, 1}, {0, 1}}},
    // 7
    {{{-1, 0}, {0, 1}, {1, 0}},
     {{0, 1}, {-1, 0}, {0, -1}},
     {{1, 0}, {0, -1}, {-1, 0}},
     {{0, -1}, {1, 0}, {0, 1}}},
};

// Pivot of a new piece, always in rotation 0, by kind - 1; kind 5 enters one row lower than the
// others. Every start position lies wholly inside the field.
constexpr FieldPoint kSpawnPositions[7] = {{5, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 1}, {5, 0}, {4, 0}};

const CellOffset (&CellsOf(u8 kind, u8 rotation))[3] {
  return PieceShapes[kind - 1][rotation & 3];
}

}  // namespace

bool OutOfField(i8 x, i8 y) {
  return y >= kFieldHeight || x >= kFieldWidth || x < 0;
}

bool PieceOutOfField(u8 kind, u8 rotation, i8 x, i8 y) {
  if (OutOfField(x, y)) return true;
  for (const CellOffset& d : CellsOf(kind, rotation)) {
    if (OutOfField(i8(x + d.dx), i8(y + d.dy))) return true;
  }
  return false;
}

bool PieceHitsBlocks(const Toolkit& tk, u8 kind, u8 rotation, i8 x, i8 y) {
  if (tk.GetPixel(u8(x), u8(y)) != 0) return true;
  for (const CellOffset& d : CellsOf(kind, rotation)) {
    const i8 cy = i8(y + d.dy);
    if (cy >= 0 && tk.GetPixel(u8(x + d.dx), u8(cy)) != 0) return true;
  }
  return false;
}

void DrawPiece(Toolkit& tk, u8 kind, u8 rotation, i8 x, i8 y, u8 colour) {
  tk.SetPixel(u8(x), u8(y), colour);
  for (const CellOffset& d : CellsOf(kind, rotation)) {
    const i8 cy = i8(y + d.dy);
    if (cy >= 0) tk.SetPixel(u8(x + d.dx), u8(cy), colour);
  }
}

FieldPoint SpawnPosition(u8 kind) {
  return kSpawnPositions[kind - 1];
}

}  // namespace kestrilo
