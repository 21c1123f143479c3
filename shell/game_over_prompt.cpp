#include "shell/game_over_prompt.h"

namespace kestrilo {

bool GameOverPrompt(Toolkit& tk, ShellState& shell, u8 attribute, KeyCode& lastKey) {
  tk.WaitMs(600);
  lastKey = tk.DiscardKeys(lastKey);
  tk.WriteAt(7, 3, attribute, "Game over!");
  tk.WaitMs(400);
  tk.WriteAt(4, 6, attribute, "Press any key...");
  // The release word of an arrow held as the game ended answers nothing: the prompt waits for a
  // key press.
  for (;;) {
    while (!tk.KeyPressed()) {
    }
    lastKey = tk.GetKey();
    if (lastKey != kKeyLeftReleased && lastKey != kKeyRightReleased) break;
  }
  if (lastKey != kKeyEsc) return false;
  tk.SaveWindow(shell.gameScreen);
  return true;
}

}  // namespace kestrilo
