// The seven falling pieces, where a new one enters the field, and the fit test. The field is the
// window's half-block pixels: a block is a pixel whose colour is not 0.
#pragma once

#include <array>

#include "toolkit/toolkit.h"

namespace kestrilo {

using pc::i8;

// The field is 10 pixels wide and 20 high; a piece cell above row 0 (negative y) is allowed,
// never drawn and never collides.
inline constexpr i8 kFieldWidth = 10;
inline constexpr i8 kFieldHeight = 20;

// The colour of each kind, indexed by kind - 1.
inline constexpr std::array<u8, 7> PieceColours = {0x0C, 0x0D, 0x0E, 0x0B, 0x06, 0x09, 0x0A};

struct FieldPoint {
  i8 x;
  i8 y;
};

// Kinds run from 1 to 7, rotations from 0 to 3; (x, y) is the pivot cell.
bool OutOfField(i8 x, i8 y);
bool PieceOutOfField(u8 kind, u8 rotation, i8 x, i8 y);
bool PieceHitsBlocks(const Toolkit& tk, u8 kind, u8 rotation, i8 x, i8 y);
void DrawPiece(Toolkit& tk, u8 kind, u8 rotation, i8 x, i8 y, u8 colour);
FieldPoint SpawnPosition(u8 kind);

}  // namespace kestrilo
