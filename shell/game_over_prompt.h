// The end-of-game prompt of the two arena games: "Game over!" and then "Press any key..." in
// the arena, and one key read. ESC keeps the final picture for the next visit.
#pragma once

#include "shell/shell.h"

namespace kestrilo {

// Waits 600 ms, forgets the keys typed meanwhile (the last of them goes into lastKey), shows the
// two lines in `attribute`, clears gameInProgress and reads one key press into lastKey (passing
// over the release words of Left and Right). Returns true when that key was ESC, after saving
// the window into gameScreen.
bool GameOverPrompt(Toolkit& tk, ShellState& shell, u8 attribute, u8& lastKey);

}  // namespace kestrilo
