// One visit of a game inside the hide protocol; the game brings its own rounds and game over.
#include "shell/game_visit.h"

namespace kestrilo {

ActionCode GameVisit::Play(Toolkit& tk, ShellState& shell, const GameHookTable& hooks, void* game) {
  tk.OpenWindow(hooks.window, tk.saveBuffer, hooks.frame.foreground, hooks.frame.background);
  if (hooks.enter) hooks.enter(tk, game);
  bool resume = shell.GameInProgress.held();
  if (resume) tk.RestoreWindow(shell.gameScreen);
  ActionCode action = kKeepGoing;
  for (;;) {
    if (!resume) {
      shell.GameInProgress.held_ = 1;
      hooks.newGame(tk, shell, game);
    }
    resume = false;
    const GameRound round = hooks.play(tk, shell, game);
    action = round.action;
    if (!round.over || !hooks.gameOver) {
      if (action == kHidePopup || hooks.keepPictureOnMenu) tk.SaveWindow(shell.gameScreen);
      break;
    }
    // The ended game is no longer held once its end has been shown and answered; after ESC there
    // the next visit starts a new game.
    action = hooks.gameOver(tk, shell, game);
    shell.GameInProgress.held_ = 0;
    if (action != kKeepGoing) break;
  }
  tk.RestoreWindow(tk.saveBuffer);
  return action;
}

}  // namespace kestrilo
