// The game loop: keys steer the paddle, the tick clock drives the paddle and the ball, extra
// balls, lost balls, levels, game over and the protocol with the popup.
#include "games/breaker/breaker.h"
#include "shell/game_over_prompt.h"

#include "games/breaker/wall.h"

namespace kestrilo {

namespace {

constexpr u8 kMessageAttr = 0x8C;
constexpr Text kFrameLine = "\xC4\xC4\xC4\xC4";  // wipes digits of an earlier number
constexpr u16 kBonusStep = 250;
constexpr i8 kMostSpareBalls = 127;

void ShowSpareBalls(Toolkit& tk, const BreakerState& game) {
  ShowHeaderNumber(tk, kReserveColumn, kHeaderFieldWidth, u16(game.spareBalls), false);
}

void NewGame(Toolkit& tk, ShellState&, BreakerState& game) {
  tk.WriteAt(19, -1, kFrameBlue, kFrameLine);
  tk.WriteAt(23, -1, kHeaderAttr, "O");
  tk.WriteAt(8, -1, kHeaderAttr, "Level");
  tk.WriteAt(14, -1, kHeaderAttr, "1");
  tk.WriteAt(15, -1, kFrameBlue, kFrameLine);
  tk.WriteAt(0, -1, kHeaderAttr, "2");
  tk.WriteAt(1, -1, kFrameBlue, kFrameLine);
  game.score = 0;
  game.level = 0;
  game.spareBalls = 2;
  game.nextBonus = kBonusStep;
  StartLevel(tk, game);
}

void SteerPaddle(BreakerState& game, KeyCode key) {
  switch (key) {
    case CharacterKey('4'):
    case kKeyLeft:
      game.paddleMotion = 0;
      break;
    case CharacterKey('6'):
    case kKeyRight:
      game.paddleMotion = 2;
      break;
    case kKeyLeftReleased:
      if (game.paddleMotion == 0) game.paddleMotion = 1;
      break;
    case kKeyRightReleased:
      if (game.paddleMotion == 2) game.paddleMotion = 1;
      break;
    default:
      break;
  }
}

// Everything that happens once per tick, in this order: an extra ball earned by the step that
// also lost the ball is counted before the loss.
void PlayTick(Toolkit& tk, BreakerState& game) {
  if (game.paddleMotion != 1) MovePaddle(tk, game, game.paddleMotion - 1);
  if (++game.ballTimer >= game.ticksPerStep) {
    game.ballTimer = 0;
    BallStep(tk, game);
  }
  // Score and mark both wrap past 65535, so they are compared modulo 2^16: a plain >= would give
  // a ball on every tick between the mark's wrap and the score's. The reserve is one signed byte
  // and stops growing at 127 rather than wrapping negative.
  if (u16(game.score - game.nextBonus) < 0x8000) {
    game.nextBonus = u16(game.nextBonus + kBonusStep);
    if (game.spareBalls < kMostSpareBalls) ++game.spareBalls;
    ShowSpareBalls(tk, game);
  }
  if (game.ballLost) {
    --game.spareBalls;
    if (game.spareBalls >= 0) {
      ShowSpareBalls(tk, game);
      ServeBall(tk, game);
    } else {
      game.gameOver = true;
    }
  }
  // A wall cleared by the step that lost the last ball ends the game there: the next level would
  // serve a ball the player no longer has.
  if (game.bricksLeft <= 0 && !game.gameOver) {
    tk.WaitMs(50);
    StartLevel(tk, game);
  }
}

// Polls without pause until a key asks to leave or no ball is left.
void MainLoop(Toolkit& tk, BreakerState& game) {
  for (;;) {
    if (tk.KeyPressed()) {
      game.lastKey = tk.GetKey();
      game.gameAction = Toolkit::ActionOfKey(game.lastKey);
      SteerPaddle(game, game.lastKey);
    }
    const u8 tick = tk.ReadTickByte();
    if (tick != game.lastTick) {
      game.lastTick = tick;
      PlayTick(tk, game);
    }
    if (game.gameAction != kKeepGoing || game.gameOver) return;
  }
}

}  // namespace

namespace {

GameRound PlayRound(Toolkit& tk, ShellState&, BreakerState& game) {
  MainLoop(tk, game);
  return GameRound{game.gameAction, game.gameOver};
}

// A held game comes back as its picture: wall, paddle, ball, frame and header.
constexpr auto kBreakerHooks =
    ArenaGameHooks<BreakerState, kBreakerWindow, NewGame, PlayRound, kMessageAttr>({1, 8});

}  // namespace

ActionCode PlayWallBreaker(Toolkit& tk, ShellState& shell, BreakerState& game) {
  return VisitGame(tk, shell, kBreakerHooks, game);
}

}  // namespace kestrilo
