// The protocol by which a game survives a hide: every game plays inside it. The game's window is
// opened over the screen, a game held from the last visit comes back as its picture was (the state
// never left), rounds are played until the player leaves, and the picture is kept for the next
// visit before the screen under the window is put back.
//
// A game brings its part as typed functions of its own state; GameHooks<Game>::Make turns them
// into one table of plain function pointers, so that the protocol's loop is one piece of code for
// all four games, and VisitGame only takes the state of the game whose hooks it is given.
#pragma once

#include <type_traits>

#include "shell/shell.h"

namespace kestrilo {

// How a round of play ended: with what the player asked for, and whether the game is over.
struct GameRound {
  ActionCode action = kKeepGoing;
  bool over = false;
};

struct FrameColours {
  u8 foreground = 0;
  u8 background = 0;
};

// The table the protocol runs on, with the game's state as an untyped pointer. Only
// GameHooks<Game>::Make fills one, and only with functions of that Game.
struct GameHookTable {
  FittingWindow<kSaveBufferBytes> window = FittingWindow<kSaveBufferBytes>::Of<ActiveWindow{}>();
  FrameColours frame;
  bool keepPictureOnMenu = true;
  void (*enter)(Toolkit& tk, void* game) = nullptr;
  void (*newGame)(Toolkit& tk, ShellState& shell, void* game) = nullptr;
  GameRound (*play)(Toolkit& tk, ShellState& shell, void* game) = nullptr;
  ActionCode (*gameOver)(Toolkit& tk, ShellState& shell, void* game) = nullptr;
};

template <typename Game>
class GameHooks;

// The protocol itself, and the one writer of GameInProgress: it is set when a new game starts and
// cleared when a game has ended and its end has been shown. Only VisitGame runs it, with a table
// and a state of the same game.
struct GameVisit {
 private:
  template <typename Game>
  friend ActionCode VisitGame(Toolkit& tk, ShellState& shell, const GameHooks<Game>& hooks,
                              Game& game);
  // Plays one visit of the game in its window; returns the action that ended it.
  static ActionCode Play(Toolkit& tk, ShellState& shell, const GameHookTable& hooks, void* game);
};

// One game's part in the protocol.
template <typename Game>
class GameHooks {
 public:
  // The game's window W, whose picture must fit the shell's game screen (or it does not compile),
  // and its functions:
  //   NewGame(tk, shell, game) starts a new game in the window;
  //   Play(tk, shell, game) plays until the player leaves or the game is over: a GameRound;
  //   GameOver(tk, shell, game), after a round that ended the game, gives what to do next, where
  //     kKeepGoing starts the next game; nullptr for a game that never ends;
  //   Enter(tk, game) runs once a visit, after the window is open and before anything is drawn;
  //     nullptr for none.
  // `keepPictureOnMenu`: whether leaving for the menu (F1) keeps the picture too, or only a hide
  // (ESC) does.
  template <ActiveWindow W, auto NewGame, auto Play, auto GameOver, auto Enter = nullptr>
  static constexpr GameHooks Make(FrameColours frame, bool keepPictureOnMenu) {
    static_assert(WindowBytes(W) <= kGameScreenBytes, "the game's window does not fit gameScreen");
    GameHookTable table{.window = FittingWindow<kSaveBufferBytes>::template Of<W>(),
                        .frame = frame,
                        .keepPictureOnMenu = keepPictureOnMenu};
    if constexpr (!std::is_null_pointer_v<decltype(Enter)>) {
      table.enter = [](Toolkit& tk, void* game) { Enter(tk, Of(game)); };
    }
    table.newGame = [](Toolkit& tk, ShellState& shell, void* game) {
      NewGame(tk, shell, Of(game));
    };
    table.play = [](Toolkit& tk, ShellState& shell, void* game) -> GameRound {
      return Play(tk, shell, Of(game));
    };
    if constexpr (!std::is_null_pointer_v<decltype(GameOver)>) {
      table.gameOver = [](Toolkit& tk, ShellState& shell, void* game) -> ActionCode {
        return GameOver(tk, shell, Of(game));
      };
    }
    return GameHooks(table);
  }

  constexpr const GameHookTable& table() const { return table_; }

 private:
  constexpr explicit GameHooks(const GameHookTable& table) : table_(table) {}
  // The one cast back: the table holds only functions of this Game.
  static Game& Of(void* game) { return *static_cast<Game*>(game); }

  GameHookTable table_;
};

// One visit of a game: only the state of the game whose hooks these are compiles.
template <typename Game>
ActionCode VisitGame(Toolkit& tk, ShellState& shell, const GameHooks<Game>& hooks, Game& game) {
  return GameVisit::Play(tk, shell, hooks.table(), &game);
}

}  // namespace kestrilo
