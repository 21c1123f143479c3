// The end-of-game prompt of the two arena games: "Game over!" and then "Press any key..." in
// the arena, and one key read. ESC keeps the final picture for the next visit. With it, the two
// games' part in the hide protocol is the same, and ArenaGameHooks makes it.
#pragma once

#include "shell/game_visit.h"

namespace kestrilo {

// Waits 600 ms, forgets the keys typed meanwhile (the last of them goes into lastKey), shows the
// two lines in `attribute` and reads one key press into lastKey (passing over the release words of
// Left and Right). Returns true when that key was ESC, after saving the window into gameScreen.
bool GameOverPrompt(Toolkit& tk, ShellState& shell, u8 attribute, KeyCode& lastKey);

// What an arena game does at the start of every visit: its gameAction starts at kKeepGoing.
template <typename Game>
void KeepGoing(Toolkit&, Game& game) {
  game.gameAction = kKeepGoing;
}

// An arena game's end: the prompt in MessageAttr, where ESC hides the popup and any other key
// leaves gameAction as the last round left it.
template <typename Game, u8 MessageAttr>
ActionCode PromptAtGameOver(Toolkit& tk, ShellState& shell, Game& game) {
  if (GameOverPrompt(tk, shell, MessageAttr, game.lastKey)) game.gameAction = kHidePopup;
  return game.gameAction;
}

// The hooks of an arena game, NewGame and Play as in GameHooks; the picture is kept on F1 too.
template <typename Game, ActiveWindow W, auto NewGame, auto Play, u8 MessageAttr>
constexpr GameHooks<Game> ArenaGameHooks(FrameColours frame) {
  return GameHooks<Game>::template Make<W, NewGame, Play, PromptAtGameOver<Game, MessageAttr>,
                                        KeepGoing<Game>>(frame, true);
}

}  // namespace kestrilo
