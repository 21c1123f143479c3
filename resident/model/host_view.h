// What a host reads back from the modelled PC to show it: page 0 of the current text mode, the
// cursor as the BIOS keeps it, the video state (monochrome, blink or bright backgrounds) and
// whether KESTRILO's popup is shown. The terminal host and the browser's host both draw from
// this one reading, so they cannot disagree about what the PC shows.
//
// It lives with the model's side of a loaded copy (resident/model/) rather than in platform/:
// the popup's state is KESTRILO's, which platform/ must not know, while page 0 and the cursor
// are the model's, which this layer may read. Everything here is read, never written.
#pragma once

#include <array>
#include <cstdint>

#include "platform/machine.h"

namespace kestrilo {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

struct HostView {
  // Character and attribute of each cell, 80 columns x 25 rows, as in video memory.
  std::array<uint8_t, kScreenColumns * kScreenRows * 2> cells{};
  uint8_t videoMode = 3;    // the BIOS data area's mode byte
  bool monochrome = false;  // page 0 is at B000h (mode 7)
  bool blink = true;        // attribute bit 7 blinks (true) or selects a bright background
  int cursorColumn = 0;     // 0-based, as INT 10h function 02h set it
  int cursorRow = 0;
  bool cursorVisible = true;  // the shape's "off" bit is clear and the row lies on the screen
  uint8_t cursorStart = 6;    // the shape's first and last scan line (of an 8-line cell)
  uint8_t cursorEnd = 7;
  bool popupShown = false;  // a resident copy shows (or enters or leaves) its popup
};

// Reads everything above from the machine.
HostView ReadHostView(pc::Machine& machine);

}  // namespace kestrilo
