// The computer's cycle: it turns when it must, now and then turns at random or towards the
// player, and tends to alternate the sense of its turns so that it does not wind itself in.
#include "games/cycles/arena.h"

namespace kestrilo {

namespace {

constexpr u8 kPursuitReach = 13;    // pursue only a player closer than this
constexpr u8 kPursuitDraws = 3;     // draws 1 to 3 of the range start a pursuit
constexpr u16 kCalmDecisions = 60;  // after this many decisions the opponent turns less often
constexpr u8 kCalmRange = 30;
constexpr i8 kRunAfterRandomTurn = 3;
constexpr i8 kRunAfterPursuit = 5;

struct Pixel {
  i8 x;
  i8 y;
};

Pixel Moved(Pixel p, i8 heading) {
  const Step s = HeadingStep(heading);
  return {i8(p.x + s.dx), i8(p.y + s.dy)};
}

bool Blocked(const Toolkit& tk, Pixel p) {
  return CellBlocked(tk, p.x, p.y);
}
u8 DistanceBetween(Pixel a, Pixel b) {
  return Distance(a.x, a.y, b.x, b.y);
}
i8 Turned(i8 heading, i8 sense) {
  return sense > 0 ? TurnRight(heading) : TurnLeft(heading);
}

// The way ahead is blocked, or a one-pixel passage was refused.
void ForcedTurn(Toolkit& tk, CyclesState& game, Pixel o, bool aheadBlocked) {
  const i8 h = game.opponentHeading;
  game.straightRun = 0;
  const bool left = Blocked(tk, Moved(o, TurnLeft(h)));
  const bool right = Blocked(tk, Moved(o, TurnRight(h)));
  if (!left && !right) {
    i8 turn = tk.Random(2) == 0 ? -1 : 1;
    const bool alternate = tk.Random(6) != 0;
    if (alternate && turn == game.lastTurn) turn = i8(-turn);
    game.opponentHeading = Turned(h, turn);
    game.lastTurn = turn;
  } else if (left && right) {
    // Walled in: it crashes, unless the way ahead is the refused passage, which it takes after all.
    if (aheadBlocked) game.opponentCrashed = true;
  } else if (left) {
    game.opponentHeading = TurnRight(h);
    game.lastTurn = 1;
  } else {
    game.opponentHeading = TurnLeft(h);
    game.lastTurn = -1;
  }
}

// The way ahead is open: once the straight run is over, maybe turn at random or towards the
// player, then check the choice.
void FreeDecision(Toolkit& tk, CyclesState& game, Pixel o) {
  game.straightRun = i8(game.straightRun - 1);
  if (game.straightRun > 0) return;
  game.straightRun = 0;
  ++game.decisionCount;
  if (game.decisionCount > kCalmDecisions) game.randomRange = kCalmRange;
  game.randomDraw = u8(tk.Random(game.randomRange));
  const i8 h = game.opponentHeading;
  const Pixel p{game.playerX, game.playerY};
  const u8 d = DistanceBetween(o, p);
  if (game.randomDraw == 0) {
    game.opponentHeading = tk.Random(2) == 0 ? TurnRight(h) : TurnLeft(h);
    game.straightRun = kRunAfterRandomTurn;
  } else if (d < kPursuitReach && game.randomDraw <= kPursuitDraws) {
    game.straightRun = kRunAfterPursuit;
    if (DistanceBetween(p, Moved(o, TurnLeft(h))) < d) {
      game.opponentHeading = TurnLeft(h);
    } else if (DistanceBetween(p, Moved(o, TurnRight(h))) < d) {
      game.opponentHeading = TurnRight(h);
    }
  }
  int t = game.opponentHeading - game.previousHeading;
  if (t == 3) t = -1;
  if (t == -3) t = 1;
  const bool againRefused = tk.Random(3) != 0;
  if ((t == game.lastTurn && againRefused) || Blocked(tk, Moved(o, game.opponentHeading))) {
    game.opponentHeading = game.previousHeading;
  } else if (t != 0) {
    game.lastTurn = i8(t);
  }
}

}  // namespace

void OpponentStep(Toolkit& tk, CyclesState& game) {
  const i8 h = game.opponentHeading;
  game.previousHeading = h;
  const Pixel o{game.opponentX, game.opponentY};
  const Pixel front = Moved(o, h);
  const bool ahead = Blocked(tk, front);
  const bool frontRight = Blocked(tk, Moved(front, TurnRight(h)));
  const bool frontLeft = Blocked(tk, Moved(front, TurnLeft(h)));
  const bool refusePassage = tk.Random(2) != 0;
  const bool narrow = !ahead && refusePassage && frontLeft && frontRight;
  if (ahead || narrow) {
    ForcedTurn(tk, game, o, ahead);
  } else {
    FreeDecision(tk, game, o);
  }
  const Pixel next = Moved(o, game.opponentHeading);
  game.opponentX = next.x;
  game.opponentY = next.y;
  // A crashed cycle ends up in the cell it ran into, which keeps its colour.
  if (!game.opponentCrashed) tk.SetPixel(u8(next.x), u8(next.y), kOpponentColour);
}

}  // namespace kestrilo
