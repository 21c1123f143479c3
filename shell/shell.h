// One visit of the popup: the video mode test, the main menu, the activities it starts and the
// protocol by which a game survives a hide. The games live above this layer; the shell reaches
// them only through the table it is given.
#pragma once

#include <array>

#include "toolkit/toolkit.h"

namespace kestrilo {

enum Activity : u8 {
  kActivityMenu = 1,
  kActivityStakko = 2,
  kActivityTiles = 3,
  kActivityCycles = 4,
  kActivityBreaker = 5,
  kActivityHelp = 6,
};

// Where the running game keeps its window picture while the popup is hidden: the largest game
// window with its frame (25 x 14 cells) fits.
inline constexpr size_t kGameScreenBytes = 702;
using GameScreen = std::array<u8, kGameScreenBytes>;

// The shell's state, kept from one visit to the next for as long as the program is resident.
struct ShellState {
  u8 activity = kActivityMenu;
  ActionCode actionCode = kBackToMenu;
  u8 gameInProgress = 0;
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
};

// The menu window and its texts.
inline constexpr ActiveWindow kMenuWindow{0, 6, 3, 17, 10};

void RunPopup(Toolkit& tk, ShellState& shell, const GameTable& games);
ActionCode ShowHelp(Toolkit& tk);

}  // namespace kestrilo
