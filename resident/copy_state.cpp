#include "resident/copy_state.h"

namespace kestrilo {

void CopyState::RunPopup() {
  kestrilo::RunPopup(tk, shell, games);
}

}  // namespace kestrilo
