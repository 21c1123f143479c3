// One visit of a game inside the hide protocol; the game brings its own rounds and game over.
#include "shell/game_visit.h"

namespace kestrilo {

ActionCode PlayGameVisit(Toolkit& tk, ShellState& shell, const GameHooks& hooks, void* game) {
  if (hooks.enter) hooks.enter(tk, game);
  bool resume = shell.gameInProgress != 0;
  if (resume) tk.RestoreWindow(shell.gameScreen);
  ActionCode action = kKeepGoing;
  for (;;) {
    if (!resume) hooks.newGame(tk, shell, game);
    resume = false;
    const GameRound round = hooks.play(tk, shell, game);
    action = round.action;
    if (!round.over || !hooks.gameOver) {
      if (action == kHidePopup || hooks.keepPictureOnMenu) tk.SaveWindow(shell.gameScreen);
      break;
    }
    action = hooks.gameOver(tk, shell, game, action);
    if (action != kKeepGoing) break;
  }
  tk.RestoreWindow(tk.saveBuffer);
  return action;
}

}  // namespace kestrilo
