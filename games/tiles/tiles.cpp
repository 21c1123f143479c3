// PlayNumberTiles: the window, a new or resumed puzzle, and the main loop that blinks the cursor
// and acts on one key a pass.
#include "games/tiles/tiles.h"

#include "shell/game_visit.h"

namespace kestrilo {

namespace {

constexpr u8 kColourTileAttr = 0x7E, kColourCursorAttr = 0x1E;  // yellow on grey, on blue
constexpr u8 kMonoTileAttr = 0x70, kMonoCursorAttr = 0x0F;      // reverse, bright

void StartNewGame(Toolkit& tk, ShellState& shell, TilesState& game) {
  shell.gameInProgress = 1;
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
    case '8':
    case kKeyUp:
      --game.cursorY;
      break;
    case '2':
    case kKeyDown:
      ++game.cursorY;
      break;
    case '4':
    case kKeyLeft:
      --game.cursorX;
      break;
    case '6':
    case kKeyRight:
      ++game.cursorX;
      break;
    case '5':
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

// Only a hide keeps the picture: after F1 the menu abandons the game.
constexpr GameHooks kTilesHooks{
    .frameForeground = 0,
    .frameBackground = 7,
    .keepPictureOnMenu = false,
    .enter =
        [](Toolkit& tk, void* state) {
          TilesState& game = *static_cast<TilesState*>(state);
          const bool mono = tk.VideoMode() == 7;
          game.tileAttr = mono ? kMonoTileAttr : kColourTileAttr;
          game.cursorAttr = mono ? kMonoCursorAttr : kColourCursorAttr;
          game.gameAction = kKeepGoing;
        },
    .newGame = [](Toolkit& tk, ShellState& shell,
                  void* game) { StartNewGame(tk, shell, *static_cast<TilesState*>(game)); },
    .play =
        [](Toolkit& tk, ShellState& shell, void* state) {
          TilesState& game = *static_cast<TilesState*>(state);
          game.lastKey = tk.DiscardKeys(game.lastKey);
          while (game.gameAction == kKeepGoing) MainLoopPass(tk, shell, game);
          return GameRound{game.gameAction, false};
        },
    .gameOver = nullptr,  // a solved puzzle is followed by a new one inside the round
};

}  // namespace

ActionCode PlayNumberTiles(Toolkit& tk, ShellState& shell, TilesState& game) {
  return VisitGame<kTilesWindow>(tk, shell, kTilesHooks, &game);
}

}  // namespace kestrilo
