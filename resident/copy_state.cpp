#include "resident/copy_state.h"

namespace kestrilo {

namespace {

CopyState& Of(void* context) {
  return *static_cast<CopyState*>(context);
}

}  // namespace

CopyState::CopyState(pc::Bus& bus) : tk(bus) {
  games.play[kActivityStakko - kActivityStakko] = {
      [](void* c) { return PlayStakko(Of(c).tk, Of(c).shell, Of(c).stakko); }, this};
  games.play[kActivityTiles - kActivityStakko] = {
      [](void* c) { return PlayNumberTiles(Of(c).tk, Of(c).shell, Of(c).tiles); }, this};
  games.play[kActivityCycles - kActivityStakko] = {
      [](void* c) { return PlayLightCycles(Of(c).tk, Of(c).shell, Of(c).cycles); }, this};
  games.play[kActivityBreaker - kActivityStakko] = {
      [](void* c) { return PlayWallBreaker(Of(c).tk, Of(c).shell, Of(c).breaker); }, this};
}

void CopyState::RunPopup() {
  kestrilo::RunPopup(tk, shell, games);
}

}  // namespace kestrilo
