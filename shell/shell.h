// One visit of the popup: the video mode test, the main menu, the activities it starts and the
// protocol by which a game survives a hide. The games live above this layer; the shell reaches
// them only through the table it is given.
#pragma once

#include <array>

#include "toolkit/toolkit.h"

namespace kestrilo {

// What the popup shows.
enum class Activity : u8 {
  kActivityMenu = 1,
  kActivityStakko = 2,
  kActivityTiles = 3,
  kActivityCycles = 4,
  kActivityBreaker = 5,
  kActivityHelp = 6,
};
using enum Activity;

constexpr bool IsGame(Activity activity) {
  return activity >= kActivityStakko && activity <= kActivityBreaker;
}

// Where the running game keeps its window picture while the popup is hidden: the largest game
// window with its frame (25 x 14 cells) fits.
inline constexpr size_t kGameScreenBytes = 702;
using GameScreen = std::array<u8, kGameScreenBytes>;

// GameInProgress: whether a started game is held for the next visit. The game visit is its one
// writer (a new game sets it, the game's end clears it); the menu may only abandon the held game.
class GameHold {
 public:
  constexpr bool held() const { return held_ != 0; }
  void Abandon() { held_ = 0; }

 private:
  friend struct GameVisit;
  friend struct GameHoldForTests;  // a test's own set-up of a held game
  u8 held_ = 0;
};

// The shell's state, kept from one visit to the next for as long as the program is resident.
struct ShellState {
  Activity activity = kActivityMenu;
  ActionCode actionCode = kBackToMenu;
  GameHold GameInProgress;
  GameScreen gameScreen{};
};

// One game as the shell starts it: a function and the state it plays on.
struct GameEntry {
  ActionCode (*play)(void* context) = nullptr;
  void* context = nullptr;
};

// The four games, by activity 2 to 5. A missing one acts as a game that returns to the menu.
struct GameTable {
  std::array<GameEntry, 4> play{};

  constexpr GameEntry& of(Activity game) { return play[size_t(game) - size_t(kActivityStakko)]; }
  constexpr const GameEntry& of(Activity game) const {
    return play[size_t(game) - size_t(kActivityStakko)];
  }
};

// The menu window and its texts.
inline constexpr ActiveWindow kMenuWindow{0, 6, 3, 17, 10};

void RunPopup(Toolkit& tk, ShellState& shell, const GameTable& games);
ActionCode ShowHelp(Toolkit& tk);

}  // namespace kestrilo
