// The interrupted program's screen: a terminal emulator (libvterm) fed with the child's output,
// read back as 80x25 text video memory cells (code page 437 character, PC attribute).
//
// Colours fold onto the 16 PC text colours: the ANSI palette by swapping its red and blue bits,
// the 256-colour cube and RGB to the nearest PC colour. Bold brightens the eight basic colours,
// reverse swaps, and a bright background sets attribute bit 7 (shown as a background colour, not
// as blinking).
//
// Keys go the other way: EncodeKey turns a BIOS key word into the bytes a terminal would send,
// through libvterm's own encoder so that the child's cursor-key and keypad modes apply. What the
// emulator answers to the child's queries (device attributes, cursor reports) is kept apart and
// collected with TakeReplies.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "host/child_output_filter.h"

struct VTerm;
struct VTermScreen;
struct VTermState;

namespace host {

inline constexpr int kChildColumns = 80;
inline constexpr int kChildRows = 25;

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

  ChildScreen();
  ~ChildScreen();
  ChildScreen(const ChildScreen&) = delete;
  ChildScreen& operator=(const ChildScreen&) = delete;

  // Feeds bytes the child wrote to its terminal.
  void Write(std::string_view bytes);

  // The visible screen (main or alternate) as cells. Empty cells are spaces, characters the PC
  // cannot show are '?', and the right half of a double-width character is a space.
  void CopyTo(Cells& cells) const;

  Cursor cursor() const { return cursor_; }

  // True when cells or the cursor changed since the last call (and before the first one).
  bool TakeDamage();
  // How many bells rang since the last call.
  int TakeBells();
  // The bytes the emulator answers the child since the last call, to be written to the child.
  std::string TakeReplies();

  // The bytes to send the child for a BIOS key word (scan code high, character low); empty for
  // keys that have no terminal encoding.
  std::string EncodeKey(uint16_t word);

 private:
  struct Hooks;

  VTerm* vt_;
  VTermScreen* screen_;
  VTermState* state_;
  Cursor cursor_;
  bool reverseScreen_ = false;
  bool damaged_ = true;
  int bells_ = 0;
  bool encodingKey_ = false;
  std::string keyBytes_;
  std::string replies_;
  ChildOutputFilter filter_;
};

}  // namespace host
