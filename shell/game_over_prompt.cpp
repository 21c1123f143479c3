#include "shell/game_over_prompt.h"

namespace kestrilo {

bool GameOverPrompt(Toolkit& tk, ShellState& shell, u8 attribute, u8& lastKey) {
  tk.WaitMs(600);
  lastKey = tk.DiscardKeys(lastKey);
  tk.WriteAt(7, 3, attribute, "Game over!");
  tk.WaitMs(400);
  tk.WriteAt(4, 6, attribute, "Press any key...");
  while (!tk.KeyPressed()) {
  }
  shell.gameInProgress = 0;
  lastKey = tk.ReadKey();
  if (lastKey != kKeyEsc) return false;
  tk.SaveWindow(shell.gameScreen);
  return true;
}

}  // namespace kestrilo
