#include "shell/game_over_prompt.h"

namespace kestrilo {

bool GameOverPrompt(Toolkit& tk, ShellState& shell, u8 attribute, u8& lastKey) {
  tk.WaitMs(600);
  lastKey = tk.DiscardKeys(lastKey);
  tk.WriteAt(7, 3, attribute, "Game over!");
  tk.WaitMs(400);
  tk.WriteAt(4, 6, attribute, "Press any key...");
  // The release word of an arrow held as the game ended answers nothing: the prompt waits for a
  // key press. An extended key's scan code, read here, is what the next game's first discard
  // would have left in lastKey.
  for (;;) {
    while (!tk.KeyPressed()) {
    }
    shell.gameInProgress = 0;
    lastKey = tk.ReadKey();
    if (lastKey != 0) break;
    lastKey = tk.ReadKey();
    const KeyCode key = u8(lastKey + 128);
    if (key != kKeyLeftReleased && key != kKeyRightReleased) return false;
  }
  if (lastKey != kKeyEsc) return false;
  tk.SaveWindow(shell.gameScreen);
  return true;
}

}  // namespace kestrilo
