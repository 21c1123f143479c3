// The rules of what the host writes to the user's terminal for the screen, and when, in one
// plain object: it takes events (the terminal's size, whether a popup is shown and what it drew,
// the shell's bells, the time) and returns the bytes to write. The session around it only reads
// and writes descriptors.
//
// Outside a popup the shell's output goes to the terminal as it stands (outputFlows), and the
// host draws nothing. A popup over the shell's main screen is drawn on the terminal's alternate
// screen, the shell's cells (the host's shadow of them) around it; hiding it switches back, and
// the terminal gives back its own main screen exactly. Over the shell's own alternate screen (or
// everywhere, when the terminal has none to offer) the popup is drawn in place, and hiding it
// draws the shadow's cells back where it drew. Either way the shell's pen, modes and cursor come
// back after it. A popup is only entered once it drew something (a visit that only beeps shows
// nothing).
//
// The PC's page 0 holds the shell's cells under the viewport; while a popup is shown, the page
// may be drawn at another place on the terminal (its content does not move), so that the window
// the popup drew stays in view when the terminal shrinks. A notice takes its place only when the
// terminal is smaller than that window. The viewport itself moves only outside popups.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/screen_composer.h"
#include "host/screen_renderer.h"
#include "host/term_cell.h"
#include "host/viewport.h"

namespace host {

// The attribute a folded colour cell gets on a monochrome screen: reverse on any background,
// black stays black, bright stays bright, the rest normal.
uint8_t MonochromeAttribute(uint8_t colourAttribute);

// Bells reach the terminal at most this often; those in between ring once, when the gap is over.
inline constexpr int64_t kBellGapNs = 100'000'000;

enum class ScreenState {
  kShell,   // the terminal shows the shell's output as it comes
  kPopup,   // a popup is drawn, the shell's output waits
  kNotice,  // a popup is shown but the terminal is too small for its window
};

enum class PopupPlace { kAlternateScreen, kInPlace };

// What a frame is made of, at the moment it is made.
struct ScreenView {
  const TermFrame& shell;                      // the shadow of the shell's screen
  const TextScreen& page;                      // page 0 now
  const PageCells& copy;                       // the shell's cells the host last put into page 0
  bool shellAlternate;                         // the shell is on its own alternate screen
  std::string restore;                         // gives the shell's pen, modes and cursor back
  std::string_view keysOff = {}, keysOn = {};  // around a switch of screens (a stack on each)
};

class ScreenRules {
 public:
  explicit ScreenRules(ViewportPlace place, bool alternateScreen = true)
      : place_(place), alternateScreen_(alternateScreen) {}

  // The terminal's size. Outside a popup the viewport follows it at once.
  void Resize(int columns, int rows);
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // Where page 0's cells are taken from on the shell's screen; TakeViewportMoved says once when
  // it moved (page 0 must get the shell's cells anew).
  const Viewport& viewport() const { return viewport_; }
  bool TakeViewportMoved();
  // Whether a terminal of this size can show a popup at all (outside one, the hot key only
  // beeps when it cannot).
  bool popupAllowed() const { return columns_ >= kPopupColumnsNeeded && rows_ >= kPopupRowsNeeded; }

  ScreenState state() const { return state_; }
  PopupPlace place() const { return placeNow_; }
  // Whether the shell's output may go to the terminal now.
  bool outputFlows() const { return state_ == ScreenState::kShell; }
  // Whether keys for the popup must wait (it cannot be seen).
  bool keysWait() const { return state_ == ScreenState::kNotice; }
  // Where page 0's top-left cell is drawn during a popup.
  const Viewport& drawnAt() const { return drawnAt_; }

  // What to write for the popup: entering it, drawing what changed, or leaving it. "" when
  // nothing changed.
  std::string Frame(bool popupShown, const ScreenView& view);
  // Leaves a popup at once (the host ends or stops); "" outside one.
  std::string Leave(const ScreenView& view);
  // The shell's screen drawn whole from the shadow (after the terminal was the user's shell's
  // for a while: a stop), its state given back.
  std::string Redraw(const ScreenView& view);

  // A bell (the shell's, or the PC's speaker): "\a" now, or "" when it must wait for Tick.
  std::string Bell(int64_t nowNs);
  std::string Tick(int64_t nowNs);
  std::optional<int64_t> BellDueNs() const;

 private:
  struct Window {
    int top = 0, left = 0, bottom = -1,
        right = -1;  // in page 0, inclusive; empty when bottom < top
    bool empty() const { return bottom < top; }
  };
  static Window DrawnWindow(const TextScreen& page, const PageCells& copy);
  bool Fit(const Window& window);

  const ViewportPlace place_;
  const bool alternateScreen_;
  int columns_ = kTextColumns, rows_ = kTextRows;
  Viewport viewport_;
  bool viewportMoved_ = true;
  ScreenState state_ = ScreenState::kShell;
  PopupPlace placeNow_ = PopupPlace::kAlternateScreen;
  Viewport drawnAt_;
  int noticeColumns_ = 0, noticeRows_ = 0;  // the size the notice was drawn for
  ScreenRenderer renderer_;
  int64_t lastBellNs_ = INT64_MIN / 2;
  bool bellHeld_ = false;
};

}  // namespace host
