// PlayLightCycles: the window, the clock that moves both cycles, the player's keys, the score and
// the sequence of duels, and the picture kept in the shell while the popup is hidden.
#include "games/cycles/cycles.h"
#include "shell/game_over_prompt.h"

#include "games/cycles/arena.h"

namespace kestrilo {

namespace {

constexpr u8 kHeaderAttr = 0x8F;  // white on dark grey, on the top frame row
constexpr u8 kFrameLineAttr = 0x89;
constexpr u8 kMessageAttr = 0x8B;  // light cyan on dark grey
constexpr int kScoreColumn = 18;
constexpr int kLevelColumn = 7;

struct HeaderText {
  int column;
  u8 attribute;
  const char* text;
};

// A new game's header; the frame lines wipe the longer numbers of the game before.
constexpr HeaderText kNewGameHeader[] = {
    {12, kHeaderAttr, "Score"}, {19, kFrameLineAttr, "\xC4\xC4\xC4\xC4"},
    {18, kHeaderAttr, "O"},     {1, kHeaderAttr, "Level"},
    {7, kHeaderAttr, "1"},      {8, kFrameLineAttr, "\xC4"},
};

// Both the level shown and the points of one player step.
u16 Level(const CyclesState& game) {
  return u16((game.duelNumber + 2) / 3);
}

void NewGame(Toolkit& tk, ShellState&, CyclesState& game) {
  for (const HeaderText& t : kNewGameHeader) tk.WriteAt(t.column, -1, t.attribute, t.text);
  game.score = 0;
  game.duelNumber = 1;
  game.baseInterval = 5;
  game.lastTurn = 0;
  StartDuel(tk, game);
}

// Steering is relative to the cycle's heading; the pace keys take effect from the next step.
void ActOnKey(CyclesState& game, KeyCode key) {
  const i8 fast = game.baseInterval;
  const i8 slow = i8(2 * game.baseInterval);
  switch (key) {
    case CharacterKey('4'):
    case kKeyLeft:
      game.playerHeading = TurnLeft(game.playerHeading);
      break;
    case CharacterKey('6'):
    case kKeyRight:
      game.playerHeading = TurnRight(game.playerHeading);
      break;
    case CharacterKey('8'):
    case kKeyUp:
      game.playerInterval = fast;
      break;
    case CharacterKey('2'):
    case kKeyDown:
      game.playerInterval = slow;
      break;
    case CharacterKey('5'):
    case kKeyCentre:
    case kKeySpace:
      game.playerInterval = game.playerInterval != fast ? fast : slow;
      break;
    default:
      break;
  }
}

// At most one key per step; the cycle moves also in the step that reads F1 or ESC.
void PlayerStep(Toolkit& tk, CyclesState& game) {
  if (tk.KeyPressed()) {
    game.lastKey = tk.GetKey();
    // A release code with a key behind it gives way to that key.
    if (game.lastKey >= kKeyLeftReleased && tk.KeyPressed()) game.lastKey = tk.GetKey();
    game.gameAction = Toolkit::ActionOfKey(game.lastKey);
    ActOnKey(game, game.lastKey);
  }
  const Step s = HeadingStep(game.playerHeading);
  game.playerX = i8(game.playerX + s.dx);
  game.playerY = i8(game.playerY + s.dy);
  game.score = u16(game.score + Level(game));
  tk.WriteAt(kScoreColumn, -1, kHeaderAttr, Toolkit::NumText(game.score));
  if (CellBlocked(tk, game.playerX, game.playerY)) {
    game.playerCrashed = true;
  } else {
    tk.SetPixel(u8(game.playerX), u8(game.playerY), kPlayerColour);
  }
}

// The opponent crashed in this pass, whatever became of the player: the next, faster duel.
void WinDuel(Toolkit& tk, CyclesState& game) {
  game.lastKey = tk.DiscardKeys(game.lastKey);
  game.opponentCrashed = false;
  game.playerCrashed = false;
  ++game.duelNumber;
  if (game.duelNumber & 1) {
    --game.baseInterval;
    if (game.duelNumber == 3) --game.baseInterval;
    if (game.baseInterval < 1) game.baseInterval = 1;
    game.playerInterval = i8(2 * game.baseInterval);
  }
  tk.WriteAt(kLevelColumn, -1, kHeaderAttr, Toolkit::NumText(Level(game)));
  tk.WaitMs(50);
  tk.WriteAt(8, 3, 0x0E, "YOU WIN!");
  if (tk.KeyPressed()) game.lastKey = tk.GetKey();
  // ESC only cuts the pause short here.
  if (game.lastKey != kKeyEsc) tk.WaitMs(700);
  StartDuel(tk, game);
}

// Runs the duels until the player crashes or a player step read F1 or ESC.
void RunDuels(Toolkit& tk, CyclesState& game) {
  for (;;) {
    const u8 tick = tk.ReadTickByte();
    if (tick != game.lastTick) {
      game.lastTick = tick;
      // The opponent moves first: when both head for the same pixel, it gets there first.
      if (++game.opponentTimer >= game.baseInterval) {
        game.opponentTimer = 0;
        OpponentStep(tk, game);
      }
      if (++game.playerTimer >= game.playerInterval) {
        game.playerTimer = 0;
        PlayerStep(tk, game);
      }
      if (game.opponentCrashed) WinDuel(tk, game);
    }
    if (game.gameAction != kKeepGoing || game.playerCrashed) return;
  }
}

}  // namespace

namespace {

GameRound PlayRound(Toolkit& tk, ShellState&, CyclesState& game) {
  RunDuels(tk, game);
  return GameRound{game.gameAction, game.playerCrashed};
}

// A held game comes back exactly as it was hidden, trails and header included, without a pause.
constexpr auto kCyclesHooks =
    ArenaGameHooks<CyclesState, kCyclesWindow, NewGame, PlayRound, kMessageAttr>({9, 8});

}  // namespace

ActionCode PlayLightCycles(Toolkit& tk, ShellState& shell, CyclesState& game) {
  return VisitGame(tk, shell, kCyclesHooks, game);
}

}  // namespace kestrilo
