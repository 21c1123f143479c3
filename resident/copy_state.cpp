#include "resident/copy_state.h"

namespace kestrilo {

CopyState::CopyState(pc::Machine& machine) : tk(machine) {
  games.play[kActivityStakko - kActivityStakko] = [this] { return PlayStakko(tk, shell, stakko); };
  games.play[kActivityTiles - kActivityStakko] = [this] {
    return PlayNumberTiles(tk, shell, tiles);
  };
  games.play[kActivityCycles - kActivityStakko] = [this] {
    return PlayLightCycles(tk, shell, cycles);
  };
  games.play[kActivityBreaker - kActivityStakko] = [this] {
    return PlayWallBreaker(tk, shell, breaker);
  };
}

void CopyState::RunPopup() {
  kestrilo::RunPopup(tk, shell, games);
}

}  // namespace kestrilo
