// PlayNumberTiles: the window, a new or resumed puzzle, and the main loop that blinks the cursor
// and acts on one key a pass.
#include "games/tiles/tiles.h"

#include "shell/game_visit.h"

namespace kestrilo {

namespace {

constexpr u8 kColourTileAttr = 0x7E, kColourCursorAttr = 0x1E;  // yellow on grey, on blue
constexpr u8 kMonoTileAttr = 0x70, kMonoCursorAttr = 0x0F;      // reverse, bright

void StartNewGame(Toolkit& tk, ShellState&, TilesState& game) {
  // The previous place differs from the cursor, so the first pass highlights the cursor at once.
  game.prevCursorX = 1;
  game.prevCursorY = 0;
  game.cursorX = 0;
  game.cursorY = 0;
  tk.FillWindow(' ', 0, 7);
  DrawBoardOutline(tk);
  ShuffleBoard(tk, game);
  DrawTiles(tk, game);
}

i8 Wrapped(i8 coordinate) {
  if (coordinate < 0) return kBoardSide - 1;
  if (coordinate > kBoardSide - 1) return 0;
  return coordinate;
}

void ApplyKey(Toolkit& tk, ShellState& shell, TilesState& game) {
  switch (game.lastKey) {
    case CharacterKey('8'):
    case kKeyUp:
      --game.cursorY;
      break;
    case CharacterKey('2'):
    case kKeyDown:
      ++game.cursorY;
      break;
    case CharacterKey('4'):
    case kKeyLeft:
      --game.cursorX;
      break;
    case CharacterKey('6'):
    case kKeyRight:
      ++game.cursorX;
      break;
    case CharacterKey('5'):
    case kKeyCentre:
    case kKeySpace:
      PlayerMove(tk, shell, game);
      break;
    default:
      break;  // F1 and ESC act through gameAction; other keys do nothing
  }
  game.cursorX = Wrapped(game.cursorX);
  game.cursorY = Wrapped(game.cursorY);
}

void MainLoopPass(Toolkit& tk, ShellState& shell, TilesState& game) {
  UpdateCursor(tk, game);
  game.prevCursorX = game.cursorX;
  game.prevCursorY = game.cursorY;
  if (!tk.KeyPressed()) return;
  game.lastKey = tk.GetKey();
  game.gameAction = Toolkit::ActionOfKey(game.lastKey);
  ApplyKey(tk, shell, game);
}

}  // namespace

void PlayerMove(Toolkit& tk, ShellState& shell, TilesState& game) {
  if (!SlideTiles(game, game.cursorX, game.cursorY)) return;
  DrawTiles(tk, game);
  // Never equal to cursorX, so the next pass paints back the highlight that DrawTiles wiped.
  game.prevCursorX = i8(kBoardSide - 1 - game.cursorX);
  if (!IsSolved(game)) return;
  Celebrate(tk, shell);
  game.lastKey = tk.DiscardKeys(game.lastKey);
  // The key that ends the wait stays waiting and acts in the next pass, over the new puzzle.
  while (!tk.KeyPressed()) {
  }
  ShuffleBoard(tk, game);
  DrawTiles(tk, game);
}

namespace {

void Enter(Toolkit& tk, TilesState& game) {
  const bool mono = tk.VideoMode() == 7;
  game.tileAttr = mono ? kMonoTileAttr : kColourTileAttr;
  game.cursorAttr = mono ? kMonoCursorAttr : kColourCursorAttr;
  game.gameAction = kKeepGoing;
}

GameRound PlayRound(Toolkit& tk, ShellState& shell, TilesState& game) {
  game.lastKey = tk.DiscardKeys(game.lastKey);
  while (game.gameAction == kKeepGoing) MainLoopPass(tk, shell, game);
  return GameRound{game.gameAction, false};
}

// Only a hide keeps the picture: after F1 the menu abandons the game. A solved puzzle is followed
// by a new one inside the round, so the game never ends.
constexpr auto kTilesHooks =
    GameHooks<TilesState>::Make<kTilesWindow, StartNewGame, PlayRound, nullptr, Enter>({0, 7},
                                                                                       false);

}  // namespace

ActionCode PlayNumberTiles(Toolkit& tk, ShellState& shell, TilesState& game) {
  return VisitGame(tk, shell, kTilesHooks, game);
}

}  // namespace kestrilo
