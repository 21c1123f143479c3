// The protocol by which a game survives a hide: every game plays inside it. The game's window is
// opened over the screen, a game held from the last visit comes back as its picture was (the state
// never left), rounds are played until the player leaves, and the picture is kept for the next
// visit before the screen under the window is put back.
#pragma once

#include "shell/shell.h"

namespace kestrilo {

// How a round of play ended: with what the player asked for, and whether the game is over.
struct GameRound {
  ActionCode action = kKeepGoing;
  bool over = false;
};

// One game's part in the protocol. Each function gets the game's state as `game`.
struct GameHooks {
  u8 frameForeground = 0;
  u8 frameBackground = 0;
  // Whether leaving for the menu (F1) keeps the picture too, or only a hide (ESC) does.
  bool keepPictureOnMenu = true;
  // Once a visit, after the window is open and before anything is drawn; may be null.
  void (*enter)(Toolkit& tk, void* game) = nullptr;
  // Starts a new game in the window; it sets gameInProgress.
  void (*newGame)(Toolkit& tk, ShellState& shell, void* game) = nullptr;
  // Plays until the player leaves or the game is over.
  GameRound (*play)(Toolkit& tk, ShellState& shell, void* game) = nullptr;
  // After a round that ended the game, with the action that round ended with: what to do next,
  // where kKeepGoing starts the next game. Null for a game that never ends.
  ActionCode (*gameOver)(Toolkit& tk, ShellState& shell, void* game, ActionCode action) = nullptr;
};

// Plays one visit of the game in the already open window; returns the action that ended it.
ActionCode PlayGameVisit(Toolkit& tk, ShellState& shell, const GameHooks& hooks, void* game);

// One visit of the game whose window is W. A window whose picture does not fit the shell's game
// screen (or the save buffer under it) does not compile.
template <ActiveWindow W>
ActionCode VisitGame(Toolkit& tk, ShellState& shell, const GameHooks& hooks, void* game) {
  static_assert(WindowBytes(W) <= kGameScreenBytes, "the game's window does not fit gameScreen");
  tk.OpenWindow<W>(tk.saveBuffer, hooks.frameForeground, hooks.frameBackground);
  return PlayGameVisit(tk, shell, hooks, game);
}

}  // namespace kestrilo
