// The shell's screen: a terminal emulator fed with the shell's output, as large as
// the user's terminal. libvterm's state layer reads the output; the cells are kept here, in rows
// that a scroll turns round rather than copies (libvterm's own screen layer copies every cell of
// the screen for each line a flood scrolls). It is read back two ways: whole, with every
// character, colour and attribute, for the user's terminal (Frame); and as an 80x25 window of
// text video memory cells (code page 437 character, PC attribute) for the modelled PC (FoldTo).
//
// Colours fold onto the 16 PC text colours: the ANSI palette by swapping its red and blue bits,
// the 256-colour cube and RGB to the nearest PC colour. Bold brightens the eight basic colours,
// reverse swaps, and a bright background sets attribute bit 7 (shown as a background colour, not
// as blinking).
//
// The screen is the host's shadow of what the user's terminal shows of the shell: the shell's
// output reaches the terminal as it stands and the same bytes come here. The terminal answers
// the shell's questions, so what the emulator would answer is dropped.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/shell_output_filter.h"
#include "host/term_cell.h"

struct VTerm;
struct VTermState;

namespace host {

inline constexpr int kPageColumns = 80;
inline constexpr int kPageRows = 25;
inline constexpr int kNarrowestScreen = 2;

// The PC text colour (0-15) nearest to an RGB colour; ties go to the lower number.
uint8_t NearestPcColour(uint8_t red, uint8_t green, uint8_t blue);

class ShellScreen {
 public:
  // Character and attribute bytes, row by row, as in text video memory.
  using Cells = std::array<uint8_t, 2 * kPageColumns * kPageRows>;

  struct Cursor {
    int col = 0;  // 0-based
    int row = 0;
    bool visible = true;
    friend bool operator==(const Cursor&, const Cursor&) = default;
  };

  explicit ShellScreen(int columns = kPageColumns, int rows = kPageRows);
  ~ShellScreen();
  ShellScreen(const ShellScreen&) = delete;
  ShellScreen& operator=(const ShellScreen&) = delete;

  // Feeds bytes the shell wrote to its terminal; `endsInText` when their last byte is a printed
  // character's (not a sequence's), which PendingWrapCell needs.
  void Write(std::string_view bytes, bool endsInText = false);

  // A new size, as the shell's terminal gets it (at least kNarrowestScreen columns). The
  // scrolling region becomes the whole screen, as on a terminal; nothing the shell set or saved
  // (its saved cursor, its modes) is touched.
  void Resize(int columns, int rows);
  int columns() const { return columns_; }
  int rows() const { return rows_; }

  // 80x25 cells of the visible screen (main or alternate), from the given top-left cell on: the
  // PC's view of it. Empty cells and cells beyond the screen are spaces in light grey on black,
  // characters the PC cannot show are '?', and the right half of a double-width character is a
  // space. CopyTo is the window at the top left.
  void FoldTo(Cells& cells, int originRow, int originColumn) const;
  void CopyTo(Cells& cells) const { FoldTo(cells, 0, 0); }
  // Brings cells folded before up to date: only rows changed since the last update are folded
  // again, unless the window moved or there was none.
  void UpdateFold(Cells& cells, int originRow, int originColumn);

  // The visible screen with full fidelity, the cursor included.
  TermFrame Frame() const;
  // Brings a frame taken before up to date: only the rows changed since the last update are
  // read again (all of them when the frame's size is not the screen's).
  void UpdateFrame(TermFrame& frame);

  bool altScreen() const { return altScreen_; }

  Cursor cursor() const { return cursor_; }
  // Whether the cursor sits on the last column with a wrap pending there: the last output printed
  // a character there (`lastPrinted`, as its writer knows) and the cursor did not move since.
  bool WrapPending(bool lastPrinted) const;

 private:
  struct Hooks;
  struct PushedLines;
  struct Grid;

  VTerm* vt_;
  VTermState* state_;
  int columns_, rows_;
  Cursor cursor_;
  bool reverseScreen_ = false;
  bool altScreen_ = false;
  bool cursorMovedSincePrint_ = true;  // the cursor moved after the last cell was written
  std::unique_ptr<PushedLines> pushed_;
  std::unique_ptr<Grid> grid_;
  // Rows changed since an update, from top up to bottom (not included): one range for
  // UpdateFrame and one for UpdateFold.
  struct Rows {
    int top = 0, bottom = INT_MAX;
    void Add(int from, int to) { top = std::min(top, from), bottom = std::max(bottom, to); }
  };
  Rows frameDirty_, foldDirty_;
  std::optional<std::pair<int, int>> foldOrigin_;  // of the last UpdateFold
  void Dirty(int top, int bottom) {
    frameDirty_.Add(top, bottom);
    foldDirty_.Add(top, bottom);
  }
  void ReadRow(TermFrame& frame, int row) const;
  void FoldRow(Cells& cells, int windowRow, int originRow, int originColumn) const;
  ShellOutputFilter filter_;
};

}  // namespace host
