// What the user's terminal shows: the shell's own screen with full fidelity, and, inside the
// viewport, the modelled PC's page 0 wherever it no longer holds the folded copy of the shell's
// cells that the host put there, that is, where a popup drew. When the popup puts the cells back,
// the shell's real cells show again, not their code page 437 shadow.
#pragma once

#include <array>
#include <cstdint>

#include "host/screen_renderer.h"
#include "host/term_cell.h"
#include "host/viewport.h"

namespace host {

using PageCells = std::array<uint8_t, 2 * kTextColumns * kTextRows>;

// `shell` is the shell's screen as large as the terminal; `page` the PC's page 0 now, `copy` the
// cells the host last wrote there. With `popupShown` the cursor is page 0's (hidden when off the
// PC's screen or off the terminal); otherwise the shell's. A double-width character that a
// popup's cell covers half of shows its other half as a blank.
TermFrame ComposeScreen(const TermFrame& shell, const TextScreen& page, const PageCells& copy,
                        const Viewport& viewport, bool popupShown);

}  // namespace host
