// The game-over curtain: white rings close in on the field, one every 160 ms.
#include "games/stakko/stakko.h"

namespace kestrilo {

namespace {

constexpr u8 kWhite = 15;
constexpr int kRings = 5;
constexpr u16 kRingMs = 160;

// Keys are read whole, both codes of an extended key: a single code would leave the scan code of
// an arrow or F1 to answer the prompt that follows the curtain. True when the key was ESC.
bool ConsumeKey(Toolkit& tk) {
  return tk.KeyPressed() && tk.GetKey() == kKeyEsc;
}

}  // namespace

bool GameOverCurtain(Toolkit& tk) {
  // On the monochrome screen the curtain shows in normal rather than bright intensity.
  if (tk.VideoMode() == 7) {
    const ActiveWindow& w = tk.activeWindow();
    for (int row = w.top; row < w.top + w.height; ++row) {
      for (int col = w.left; col < w.left + w.width; ++col) {
        tk.PutCell(col, row, tk.CharAt(col, row), 0x07);
      }
    }
  }
  bool aborted = false;
  for (int i = 0; i < kRings && !aborted; ++i) {
    aborted = ConsumeKey(tk);
    // Each ring is two pixel rows high at top and bottom and one column wide at the sides.
    for (int x = i; x <= 9 - i; ++x) {
      tk.SetPixel(u8(x), u8(2 * i), kWhite);
      tk.SetPixel(u8(x), u8(19 - 2 * i), kWhite);
      tk.SetPixel(u8(x), u8(2 * i + 1), kWhite);
      tk.SetPixel(u8(x), u8(18 - 2 * i), kWhite);
    }
    for (int y = 2 * i + 2; y <= 17 - 2 * i; ++y) {
      tk.SetPixel(u8(i), u8(y), kWhite);
      tk.SetPixel(u8(9 - i), u8(y), kWhite);
    }
    tk.WaitMs(kRingMs);
  }
  // Whatever is still waiting was pressed during the curtain too: a key of the last ring's wait,
  // or the release word of a Left or Right tapped during an earlier one.
  while (!aborted && tk.KeyPressed()) aborted = ConsumeKey(tk);
  return aborted;
}

}  // namespace kestrilo
