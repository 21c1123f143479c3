// What the shell has set on the terminal that drawing a popup there changes, followed from the
// shell's output as it goes to the terminal: the pen (every SGR attribute, dim, conceal and
// overline too, which the host's emulator drops), origin mode, the scrolling region, autowrap,
// insert mode, the G0 and G1 character sets and which of them is in use, and whether the cursor
// is shown. A popup drawn on the terminal writes Neutral() first, so that its cells land where
// and as they are meant to; Restore() gives the shell everything back afterwards. The host never
// saves the cursor with ESC 7 (the shell's saved cursor stays the shell's): it puts it back where
// the emulator says it is.
//
// The shell's bells (a BEL outside a string) are taken out of the output here, so that the host
// can ring them at a rate of its own.
#pragma once

#include <string>
#include <string_view>

namespace host {

struct ShellPen {
  bool bold = false, dim = false, italic = false, blink = false, rapidBlink = false;
  bool reverse = false, conceal = false, strike = false, overline = false;
  std::string underline;                // "" off, else its parameter: "4", "21", "4:3"
  std::string fg, bg, underlineColour;  // "" the default, else the parameter: "31", "38;5;200"
  friend bool operator==(const ShellPen&, const ShellPen&) = default;
};

class ShellModes {
 public:
  // Follows the shell's output, split anywhere, and gives it back without its bells (the same
  // view when it holds none, else a view of `scratch`); `bells` counts them.
  std::string_view Follow(std::string_view output, std::string& scratch, int& bells);

  // Puts the terminal into the state a popup is drawn in: default pen, absolute positions, no
  // autowrap or insert, ASCII in G0 and in use.
  static std::string Neutral();
  // Gives the shell's state back after a popup, the cursor at the 0-based row and column. With
  // `wrapPending` (the cursor is on the last column, where the last character the shell printed
  // left a wrap pending), that character is printed there again, in the shell's own pen and
  // character set, which brings the pending wrap back.
  std::string Restore(int row, int column, bool wrapPending = false) const;
  // The terminal resized: like a terminal, the scrolling region is the whole screen again.
  void Resized() { top_ = bottom_ = 0; }

  const ShellPen& pen() const { return pen_; }
  bool autowrap() const { return autowrap_; }
  bool originMode() const { return origin_; }
  // The scrolling region's top row, 1-based; 0 when the region is the whole screen.
  int regionTop() const { return top_; }
  bool cursorVisible() const { return cursorVisible_; }
  // Whether the last thing the shell wrote was a printed character (after which, on the last
  // column, a wrap may be pending).
  bool lastPrinted() const { return lastPrinted_; }
  // The pen as one SGR sequence, from a reset on.
  static std::string PenSgr(const ShellPen& pen);

 private:
  enum class State { kGround, kEsc, kEscIntermediate, kCsi, kString, kStringEsc };
  struct Saved {  // what ESC 7 saves besides the cursor
    ShellPen pen;
    char g0 = 'B', g1 = 'B';
    bool shifted = false, origin = false;
  };
  void OnEsc(char final);
  void OnCsi();
  void Sgr(std::string_view params);
  void Reset();
  Saved Save() const { return {pen_, g0_, g1_, shifted_, origin_}; }
  void Load(const Saved& s);

  State state_ = State::kGround;
  bool oscString_ = false;  // a string that BEL also ends
  std::string seq_;
  ShellPen pen_;
  bool origin_ = false, autowrap_ = true, insert_ = false, cursorVisible_ = true;
  int top_ = 0, bottom_ = 0;  // the scrolling region, 1-based; 0 and 0 for the whole screen
  char g0_ = 'B', g1_ = 'B';
  bool shifted_ = false;  // SO: G1 in use
  Saved saved_, savedAlternate_;
  bool lastPrinted_ = false;
  std::string lastCharacter_;  // the bytes of the last character printed, when lastPrinted_
};

}  // namespace host
