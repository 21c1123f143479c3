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

// Constant-initialised, so that a copy's static storage needs no start-up code: a real PC's image
// can hold it as `constinit` data.
struct CopyState {
  explicit constexpr CopyState(pc::Bus& bus) : tk(bus) {
    games.of(kActivityStakko) = {
        [](void* c) { return PlayStakko(Of(c).tk, Of(c).shell, Of(c).stakko); }, this};
    games.of(kActivityTiles) = {
        [](void* c) { return PlayNumberTiles(Of(c).tk, Of(c).shell, Of(c).tiles); }, this};
    games.of(kActivityCycles) = {
        [](void* c) { return PlayLightCycles(Of(c).tk, Of(c).shell, Of(c).cycles); }, this};
    games.of(kActivityBreaker) = {
        [](void* c) { return PlayWallBreaker(Of(c).tk, Of(c).shell, Of(c).breaker); }, this};
  }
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

 private:
  static CopyState& Of(void* context) { return *static_cast<CopyState*>(context); }
};

}  // namespace kestrilo
