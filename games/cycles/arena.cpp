// The arena's pixels and the start of a duel.
#include "games/cycles/arena.h"

namespace kestrilo {

namespace {

constexpr i8 kPlayerStartX = 11, kPlayerStartY = 21;
constexpr i8 kOpponentStartX = 11, kOpponentStartY = 2;
constexpr int kReadyColumn = 9, kReadyRow = 5;
constexpr u16 kReadyPauseMs = 1100;

}  // namespace

bool CellBlocked(const Toolkit& tk, i8 x, i8 y) {
  const ActiveWindow& w = tk.activeWindow();
  if (x < 0 || y < 0 || x >= w.width || y >= 2 * w.height) return true;
  return tk.GetPixel(u8(x), u8(y)) != 0;
}

u8 Distance(i8 x1, i8 y1, i8 x2, i8 y2) {
  auto difference = [](u8 a, u8 b) { return u8(a > b ? a - b : b - a); };
  return u8(difference(u8(x1), u8(x2)) + difference(u8(y1), u8(y2)));
}

void StartDuel(Toolkit& tk, CyclesState& game) {
  // Keys typed while the last duel ended must not steer the new one.
  game.lastKey = tk.DiscardKeys(game.lastKey);
  tk.FillWindow(kUpperHalfBlock, 0, 0);
  game.playerX = kPlayerStartX;
  game.playerY = kPlayerStartY;
  game.playerHeading = 0;
  game.playerTimer = 0;
  game.opponentX = kOpponentStartX;
  game.opponentY = kOpponentStartY;
  game.opponentHeading = i8(tk.Random(3) + 1);  // right, down or left: never straight at the edge
  game.opponentTimer = 2;
  game.playerInterval = i8(2 * game.baseInterval);
  game.straightRun = 0;
  game.decisionCount = 0;
  game.randomRange = 10;
  game.playerCrashed = false;
  game.opponentCrashed = false;
  tk.WriteAt(kReadyColumn, kReadyRow, 0x0E, "READY!");
  tk.SetPixel(u8(kPlayerStartX), u8(kPlayerStartY), kPlayerColour);
  tk.SetPixel(u8(kOpponentStartX), u8(kOpponentStartY), kOpponentColour);
  game.lastKey = tk.DiscardKeys(game.lastKey);
  tk.WaitMs(kReadyPauseMs);
  // Rewrite the message's cells as empty field, so that its twelve pixels read 0 again.
  if (tk.VideoMode() == 7) {
    tk.WriteAt(kReadyColumn, kReadyRow, 0x0F, "      ");
  } else {
    tk.WriteAt(kReadyColumn, kReadyRow, 0, "\xDF\xDF\xDF\xDF\xDF\xDF");
  }
}

}  // namespace kestrilo
