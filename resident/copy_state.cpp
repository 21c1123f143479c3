// One visit of the popup with the copy's own toolkit, shell state and games.
#include "resident/copy_state.h"

namespace kestrilo {

void CopyState::RunPopup() {
  kestrilo::RunPopup(tk, shell, games);
}

}  // namespace kestrilo
