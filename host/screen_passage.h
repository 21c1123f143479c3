// A flood of plain lines can go round the terminal emulator. Printable text, carriage returns,
// line feeds and colour changes land on a plain screen the same way in the user's terminal as
// in the emulator, and what scrolls off the top is gone from both: so the part of the child's
// output that scrolls off whole may be written to the user's terminal as it stands, and the
// emulator only fed the last lines, which rebuild its screen from nothing (see FindPassage).
//
// PlainModes follows what decides whether the child's screen is plain: no insert or newline
// mode, autowrap on, no origin mode, no scrolling region or side margins, no tab stops of its
// own, and ASCII as the character set in use, as the emulator keeps them (its DECRC, for one,
// leaves the character sets as they are). It reads the child's output after ChildOutputFilter,
// whose pieces are always whole.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

class PlainModes {
 public:
  // Follows the modes through output, in order.
  void Observe(std::string_view filtered);
  // On a screen `rows` high.
  bool plain(int rows) const;
  // A resize resets the scrolling region.
  void ResetRegion() { regionTop_ = 1, regionBottom_ = 0; }

 private:
  void Reset();
  void Csi(std::string_view parameters, char intermediate, char final);
  void Escape(std::string_view intermediates, char final);

  bool insert_ = false, newline_ = false, origin_ = false, autowrap_ = true;
  bool sideMargins_ = false, ownTabs_ = false;
  bool unknown_ = false;                   // modes came back from a save that is not followed
  long regionTop_ = 1, regionBottom_ = 0;  // 0: the bottom row
  std::array<char, 4> designated_{'B', 'B', 'B', 'B'};  // G0-G3
  int shifted_ = 0;                                     // 0: G0 in use, 1: G1 (SO)
};

// Where a passage runs in a piece of filtered output (`text`) on a screen `rows` high:
//   - text[0, through) can go to the user's terminal as it stands: printable text (wide and
//     combining characters and tabs included), CR, LF, backspace and SGR sequences only;
//   - text[feedFrom, through) begins right after a CR LF, holds only printable ASCII and
//     narrow Latin letters, CR, LF and SGR, and at least `rows + historyRows` line feeds
//     (historyRows at least rows - 1); so the emulator, put on its bottom row and given `pen`
//     (the SGR sequences of text[0, feedFrom) since the last one that starts from a reset),
//     then fed it, shows what the user's terminal shows, wherever the cursor was before, and
//     the last `historyRows` lines it scrolled off are whole.
// `through` is as far as these allow, `feedFrom` as late. None when no such passage is longer
// than `minimum` bytes.
struct Passage {
  size_t through = 0;
  size_t feedFrom = 0;
  std::string pen;
};
std::optional<Passage> FindPassage(std::string_view text, int rows, int historyRows,
                                   size_t minimum);

}  // namespace host
