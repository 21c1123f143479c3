// The interrupted program's screen: a terminal emulator (libvterm) fed with the child's output,
// as large as the user's terminal. It is read back two ways: whole, with every character, colour
// and attribute, for the user's terminal (Frame); and as an 80x25 window of text video memory
// cells (code page 437 character, PC attribute) for the modelled PC (FoldTo).
//
// Colours fold onto the 16 PC text colours: the ANSI palette by swapping its red and blue bits,
// the 256-colour cube and RGB to the nearest PC colour. Bold brightens the eight basic colours,
// reverse swaps, and a bright background sets attribute bit 7 (shown as a background colour, not
// as blinking).
//
// What the emulator answers to the child's queries (device attributes, cursor reports) is kept
// apart and collected with TakeReplies.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/child_output_filter.h"
#include "host/screen_passage.h"
#include "host/term_cell.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace host {

inline constexpr int kChildColumns = 80;
inline constexpr int kChildRows = 25;
inline constexpr int kNarrowestScreen = 2;

// The PC text colour (0-15) nearest to an RGB colour; ties go to the lower number.
uint8_t NearestPcColour(uint8_t red, uint8_t green, uint8_t blue);

class ChildScreen {
 public:
  // Character and attribute bytes, row by row, as in text video memory.
  using Cells = std::array<uint8_t, 2 * kChildColumns * kChildRows>;

  struct Cursor {
    int col = 0;  // 0-based
    int row = 0;
    bool visible = true;
    friend bool operator==(const Cursor&, const Cursor&) = default;
  };

  explicit ChildScreen(int columns = kChildColumns, int rows = kChildRows);
  ~ChildScreen();
  ChildScreen(const ChildScreen&) = delete;
  ChildScreen& operator=(const ChildScreen&) = delete;

  // Feeds bytes the child wrote to its terminal.
  void Write(std::string_view bytes);

  // Where output that goes round the emulator is sent: the bytes as they stand, to be written
  // to the user's terminal after `pen`, and whether that terminal must first be brought up to
  // this screen as it is now (true, unless the screen already lags behind the terminal; only
  // then is there a pen, the SGR sequence of the one in use).
  using Passage =
      std::function<void(std::string_view pen, std::string_view bytes, bool showScreenFirst)>;
  // Like Write, but a flood of plain lines on a plain main screen goes round the emulator where
  // it scrolls off whole (see host/screen_passage.h): `passage` gets that part, and the screen
  // lags behind the user's terminal until it is next read, when it catches up from the last
  // lines. A read that catches up leaves the screen that the terminal shows for
  // TakeCaughtUpFrame.
  void WriteAround(std::string_view bytes, const Passage& passage);
  bool lagging() const { return lagging_; }
  // Catches up now, if the screen lags.
  void CatchUp() const;
  // The screen as it was when it last caught up (what the user's terminal showed then), once.
  std::optional<TermFrame> TakeCaughtUpFrame() { return std::exchange(caughtUp_, {}); }

  // A new size, as the child's terminal gets it (at least kNarrowestScreen columns). Lines that
  // libvterm moves off the top meanwhile are not reported by TakePushedLines: the user's terminal
  // moves its own lines on a resize.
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

  // The lines that scrolled off the top of the main screen since the last call, oldest first, as
  // wide as the screen was; at most kPushedLinesKept of the newest.
  static constexpr size_t kPushedLinesKept = 2000;
  std::vector<std::vector<TermCell>> TakePushedLines();
  bool altScreen() const { return altScreen_; }
  // The window title the child set since the last call (control characters left out).
  std::optional<std::string> TakeTitle() { return std::exchange(title_, {}); }
  // The cursor style (DECSCUSR's number, 1-6) the child chose since the last call.
  std::optional<int> TakeCursorStyle();
  // True when the child asked to erase the terminal's saved lines (CSI 3 J, as `clear` does)
  // since the last call; the lines scrolled off before that are no longer reported.
  bool TakeScrollbackErased() { return std::exchange(scrollbackErased_, false); }

  Cursor cursor() const {
    CatchUp();
    return cursor_;
  }

  // True when cells or the cursor changed since the last call (and before the first one).
  bool TakeDamage();
  // How many bells rang since the last call.
  int TakeBells();
  // The bytes the emulator answers the child since the last call, to be written to the child.
  std::string TakeReplies();

 private:
  struct Hooks;
  struct PushedLines;

  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
  int columns_, rows_;
  Cursor cursor_;
  bool reverseScreen_ = false;
  bool altScreen_ = false;
  bool started_ = false;
  std::optional<std::string> title_;
  int cursorShape_ = 1;
  bool cursorBlink_ = true;
  bool cursorStyleChanged_ = false;
  bool scrollbackErased_ = false;
  bool resizing_ = false;
  std::unique_ptr<PushedLines> pushed_;
  bool damaged_ = true;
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
  int bells_ = 0;
  std::string replies_;
  ChildOutputFilter filter_;
  PlainModes plainModes_;
  // Feeds filtered output, which began `skipped` bytes into the last filtered piece.
  void Feed(std::string_view safe, size_t skipped);
  // The SGR sequence of the pen in use, and of the pen after these SGR sequences.
  std::string PenSgr() const;
  std::string PenAfter(std::string_view sgrs) const;
  VTerm* penVt_;
  // While the screen lags (reads catch it up, so these change under const): the pen and the
  // last lines of the output that went round it, which rebuild the screen. What they scroll off
  // is in the user's terminal's scrollback already.
  mutable bool lagging_ = false;
  mutable std::string lagPen_, lagText_;
  mutable bool pushesOnlyToHistory_ = false;
  mutable std::optional<TermFrame> caughtUp_;
};

}  // namespace host
