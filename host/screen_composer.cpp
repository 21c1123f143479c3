/*
 * Starts from the shell's frame and changes it in up to three steps: differing page cells are laid
 * over it, double-width characters cut by them are mended, and the cursor is placed. The mending
 * looks at neighbouring cells, so it has to follow the whole overlay.
 */
#include "host/screen_composer.h"

namespace host {

TermFrame ComposeScreen(const TermFrame& shell, const TextScreen& page, const PageCells& copy,
                        const Viewport& viewport, bool popupShown) {
  TermFrame frame = shell;
  bool anyFromPage = false;
  for (int r = 0; r < kTextRows; ++r) {
    const int row = viewport.row + r;
    if (row < 0 || row >= frame.rows) continue;
    for (int c = 0; c < kTextColumns; ++c) {
      const int column = viewport.column + c;
      if (column < 0 || column >= frame.columns) continue;
      // Two bytes a cell, character then attribute: with 80 columns, row 1, column 2 starts at
      // byte 164.
      const size_t i = size_t(2 * (r * kTextColumns + c));
      // A changed attribute alone is enough for the page's cell to show.
      if (page.cells[i] == copy[i] && page.cells[i + 1] == copy[i + 1]) continue;
      frame.at(row, column) = PcCell(page.cells[i], page.cells[i + 1], page.monochrome, page.blink);
      anyFromPage = true;
    }
  }
  if (anyFromPage) {
    // Halves of double-width characters whose other half is gone become blanks in their style.
    for (int row = 0; row < frame.rows; ++row) {
      for (int column = 0; column < frame.columns; ++column) {
        TermCell& cell = frame.at(row, column);
        // Width 2 marks a left half and needs a 0 to its right; width 0 needs a 2 to its left.
        const bool orphan =
            (cell.width == 0 && (column == 0 || frame.at(row, column - 1).width != 2)) ||
            (cell.width == 2 &&
             (column + 1 >= frame.columns || frame.at(row, column + 1).width != 0));
        if (orphan) {
          cell.text.clear();
          cell.width = 1;
        }
      }
    }
  }
  if (popupShown) {
    const int row = viewport.row + page.cursorRow, column = viewport.column + page.cursorColumn;
    // CaptureScreen gives a cursor hidden by its shape the row kTextRows, which fails this range
    // test.
    frame.cursorVisible = page.cursorRow >= 0 && page.cursorRow < kTextRows &&
                          page.cursorColumn >= 0 && page.cursorColumn < kTextColumns &&
                          row < frame.rows && column < frame.columns;
    frame.cursorRow = row;
    frame.cursorColumn = column;
  }
  return frame;
}

}  // namespace host
