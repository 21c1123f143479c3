// The game loop: a new game or the held one, passes that read at most one key and fall one row
// per fallDelay tick changes, landings with their rows, points and levels, and the game over.
#include "games/stakko/stakko.h"

#include <algorithm>

#include "shell/game_visit.h"

namespace kestrilo {

namespace {

// The frame line's colour at each level, on the dark grey background 80h.
constexpr u8 LevelFrameColours[10] = {0x07, 0x01, 0x03, 0x02, 0x0E, 0x06, 0x0C, 0x05, 0x0D, 0x0F};
constexpr u8 kFrameBackground = 0x80;
constexpr u8 kNumberAttr = 0x8F;
constexpr u8 kMaxLevel = 9;
constexpr u8 kBaseFallDelay = 10;
constexpr int kDropBasePoints = 25;

bool IsDropKey(KeyCode key) {
  return key == CharacterKey('x') || key == CharacterKey('X') || key == CharacterKey('2') ||
         key == kKeySpace || key == kKeyDown;
}

bool Fits(const Toolkit& tk, u8 kind, u8 rotation, i8 x, i8 y) {
  return !PieceOutOfField(kind, rotation, x, y) && !PieceHitsBlocks(tk, kind, rotation, x, y);
}

void Draw(Toolkit& tk, const StakkoState& g, u8 rotation, i8 x, i8 y) {
  DrawPiece(tk, g.pieceKind, rotation, x, y, PieceColours[g.pieceKind - 1]);
}

void Erase(Toolkit& tk, const StakkoState& g, u8 rotation, i8 x, i8 y) {
  DrawPiece(tk, g.pieceKind, rotation, x, y, 0);
}

void SetFrameLevel(Toolkit& tk, u8 level) {
  tk.ColorFrame(u8(kFrameBackground + LevelFrameColours[level]));
}

u8 LevelOfLines(u16 lines) {
  return u8(std::min<u16>(lines / 10, kMaxLevel));
}

void NextPiece(Toolkit& tk, StakkoState& g) {
  g.pieceKind = u8(tk.Random(7) + 1);
  g.rotation = 0;
  const FieldPoint start = SpawnPosition(g.pieceKind);
  g.pieceX = start.x;
  g.pieceY = start.y;
  g.dropFromY = -1;
}

void StartNewGame(Toolkit& tk, ShellState&, StakkoState& g) {
  tk.FillWindow(kUpperHalfBlock, 0, 0);
  // The frame line wipes the numbers of an earlier game.
  tk.WriteAt(1, -1, 0x87, "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4");
  tk.WriteAt(0, -1, kNumberAttr, "O");
  tk.WriteAt(9, -1, kNumberAttr, "O");
  SetFrameLevel(tk, 0);
  g.chosenLevel = g.level = g.shownLevel = 0;
  g.score = g.lines = 0;
  NextPiece(tk, g);
  g.lastTick = tk.ReadTickByte();
  g.fallDelay = kBaseFallDelay;
  Draw(tk, g, g.rotation, g.pieceX, g.pieceY);
  g.gameOver = false;
}

// Every press raises the level by one from what it is, up to 9; the level never goes down.
void RaiseLevel(Toolkit& tk, StakkoState& g) {
  g.chosenLevel = std::max(g.chosenLevel, LevelOfLines(g.lines));
  if (g.chosenLevel < kMaxLevel) ++g.chosenLevel;
  g.level = g.chosenLevel;
  g.fallDelay = u8(kBaseFallDelay - g.level);
  SetFrameLevel(tk, g.level);
}

// The piece falls at once as far as it fits, without passing through the rows between. It lies
// loose on the stack until a fall step finds it blocked.
void Drop(Toolkit& tk, StakkoState& g) {
  Erase(tk, g, g.rotation, g.pieceX, g.pieceY);
  while (Fits(tk, g.pieceKind, g.rotation, g.pieceX, i8(g.pieceY + 1))) ++g.pieceY;
  Draw(tk, g, g.rotation, g.pieceX, g.pieceY);
  g.dropFromY = g.prevY;
  g.prevX = g.pieceX;
  g.prevY = g.pieceY;
}

// Moves, turns and the level key; a place that does not fit is refused, with no shifting away
// from walls or blocks.
void ApplyKey(Toolkit& tk, StakkoState& g) {
  g.gameAction = Toolkit::ActionOfKey(g.lastKey);
  switch (g.lastKey) {
    case CharacterKey('4'):
    case kKeyLeft:
      --g.pieceX;
      break;
    case CharacterKey('6'):
    case kKeyRight:
      ++g.pieceX;
      break;
    case CharacterKey('5'):
    case kKeyCentre:
      g.rotation = u8((g.rotation + 3) % 4);
      break;
    case CharacterKey('8'):
    case kKeyUp:
      RaiseLevel(tk, g);
      break;
    default:
      break;
  }
  Erase(tk, g, g.prevRotation, g.prevX, g.prevY);
  if (!Fits(tk, g.pieceKind, g.rotation, g.pieceX, g.pieceY)) {
    g.pieceX = g.prevX;
    g.pieceY = g.prevY;
    g.rotation = g.prevRotation;
  }
  Draw(tk, g, g.rotation, g.pieceX, g.pieceY);
  g.prevX = g.pieceX;
  g.prevY = g.pieceY;
  g.prevRotation = g.rotation;
}

// The piece has come to rest at (prevX, prevY) and becomes part of the field.
void Land(Toolkit& tk, StakkoState& g) {
  Draw(tk, g, g.rotation, g.prevX, g.prevY);
  g.lines = u16(g.lines + ClearFullRows(tk, g.prevY));
  g.level = std::max(LevelOfLines(g.lines), g.chosenLevel);
  g.fallDelay = u8(kBaseFallDelay - g.level);
  // Dropping early pays: a piece left to fall counts from the row below its resting pivot.
  if (g.dropFromY == -1) g.dropFromY = g.pieceY;
  g.score = u16(g.score + kDropBasePoints - g.dropFromY + 2 * g.level);
  NextPiece(tk, g);
  if (PieceHitsBlocks(tk, g.pieceKind, g.rotation, g.pieceX, g.pieceY)) g.gameOver = true;
  ShowScore(tk, g.score, g.lines);
  if (g.level != g.shownLevel) {
    g.shownLevel = g.level;
    SetFrameLevel(tk, g.level);
  }
  // A piece that cannot enter is never drawn.
  if (!g.gameOver) Draw(tk, g, g.rotation, g.pieceX, g.pieceY);
}

// One pass of the main loop: at most one key, then the clock.
void Pass(Toolkit& tk, StakkoState& g) {
  g.prevX = g.pieceX;
  g.prevY = g.pieceY;
  g.prevRotation = g.rotation;
  if (tk.KeyPressed()) {
    g.lastKey = tk.GetKey();
    if (IsDropKey(g.lastKey)) {
      Drop(tk, g);
    } else {
      ApplyKey(tk, g);
    }
  }
  // Even a key that ends the visit lets this fall check run, landing and game over included.
  if (u8(tk.ReadTickByte() - g.lastTick) < g.fallDelay) return;
  g.lastTick = tk.ReadTickByte();
  ++g.pieceY;
  Erase(tk, g, g.rotation, g.prevX, g.prevY);
  if (Fits(tk, g.pieceKind, g.rotation, g.pieceX, g.pieceY)) {
    Draw(tk, g, g.rotation, g.pieceX, g.pieceY);
  } else {
    Land(tk, g);
  }
}

// Waits for a key press. The release word of a key pressed before the prompt appeared, Left or
// Right let go, is passed over: it answers nothing.
KeyCode ReadPromptKey(Toolkit& tk) {
  for (;;) {
    while (!tk.KeyPressed()) {
    }
    const KeyCode key = tk.GetKey();
    if (key != kKeyLeftReleased && key != kKeyRightReleased) return key;
  }
}

void GameOverSequence(Toolkit& tk, StakkoState& g) {
  tk.WaitMs(600);
  g.lastKey = tk.DiscardKeys(g.lastKey);
  // ESC on the curtain skips the words and the prompt; lastKey then still holds the last key the
  // game read before it, so usually a new game follows at once.
  if (!GameOverCurtain(tk)) {
    tk.WriteAt(3, 3, 0xF2, "GAME");
    tk.WriteAt(3, 4, 0xF2, "OVER");
    tk.WriteAt(0, 8, 0xF0, "Press any");
    tk.WriteAt(2, 9, 0xF0, "key...");
    g.lastKey = ReadPromptKey(tk);
  }
  if (g.lastKey == kKeyEsc) g.gameAction = kHidePopup;
}

GameRound PlayRound(Toolkit& tk, ShellState&, StakkoState& game) {
  game.gameAction = kKeepGoing;
  // Nothing typed before this point acts on the game.
  game.lastKey = tk.DiscardKeys(game.lastKey);
  while (game.gameAction == kKeepGoing && !game.gameOver) Pass(tk, game);
  return GameRound{game.gameAction, game.gameOver};
}

ActionCode GameOver(Toolkit& tk, ShellState&, StakkoState& game) {
  GameOverSequence(tk, game);
  return game.gameAction;
}

// The held game's field, frame colour and numbers come back as its picture; the state never left.
constexpr auto kStakkoHooks =
    GameHooks<StakkoState>::Make<kStakkoWindow, StartNewGame, PlayRound, GameOver>({7, 8}, true);

}  // namespace

void ShowScore(Toolkit& tk, u16 score, u16 lines) {
  const NumberText s = Toolkit::NumText(score);
  tk.WriteAt(10 - int(s.size()), -1, kNumberAttr, s);
  tk.WriteAt(0, -1, kNumberAttr, Toolkit::NumText(lines));
}

ActionCode PlayStakko(Toolkit& tk, ShellState& shell, StakkoState& game) {
  return VisitGame(tk, shell, kStakkoHooks, game);
}

}  // namespace kestrilo
