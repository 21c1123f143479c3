// What the shell and the games keep of one copy: the toolkit with its window and save buffer,
// the shell's state and each game's state, and the table through which the shell starts them.
#pragma once

#include "games/breaker/breaker.h"
#include "games/cycles/cycles.h"
#include "games/stakko/stakko.h"
#include "games/tiles/tiles.h"
#include "shell/shell.h"
#include "toolkit/toolkit.h"

namespace kestrilo {

struct CopyState {
  explicit CopyState(pc::Bus& bus);
  CopyState(const CopyState&) = delete;
  CopyState& operator=(const CopyState&) = delete;

  // One visit of the popup.
  void RunPopup();

  Toolkit tk;
  ShellState shell;
  StakkoState stakko;
  TilesState tiles;
  CyclesState cycles;
  BreakerState breaker;
  GameTable games;
};

}  // namespace kestrilo
