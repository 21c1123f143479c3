#include "host/input_modes.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

struct Modes {
  std::string written;
  InputModes modes{[this](std::string_view bytes) { written += bytes; }};
  std::string Take() { return std::exchange(written, {}); }
};

// The shell's output reaches the terminal by itself: the modes are only followed (nothing is
// written), and what was followed shows in what the end turns off. Fed whole and a byte at a time.
TEST(InputModes, FollowsTheShellsInputModesWithoutWritingThem) {
  struct Case {
    std::string output, offAtTheEnd;
  };
  const Case cases[] = {
      {"\x1b[?2004hls\r\n\x1b[?2004l", ""},
      {"\x1b[?1;25;1000;1006h", "\x1b[?1l\x1b[?1000l\x1b[?1006l"},
      {"\x1b[?1049h\x1b[?25l\x1b[2J\x1b[1;1H", ""},
      {"\x1b=", "\x1b>"},
      {"\x1b[>1u\x1b[=5;1u\x1b[>3u\x1b[<u\x1b[u", "\x1b[<1u\x1b[=0u"},
      // Inside strings nothing counts, and a broken sequence leaves the next one whole.
      {"\x1bPq[?1000h\x1b\\\x1b_[?1h\x1b\\", ""},
      {"\x1b]0;t[?1h\x07\x1b]8;;x[?1000h\x1b\\", ""},
      {"\x1b[?10\x1b[?2004h", "\x1b[?2004l"},
      {"\x1b]11;?\x1b[?1h", "\x1b[?1l"},
      // The shell's own full reset turns everything off on the terminal itself.
      {"\x1b[?1002h\x1b=\x1b"
       "c",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Modes whole;
    whole.modes.Observe(c.output);
    EXPECT_EQ(whole.Take(), "");
    whole.modes.Restore();
    EXPECT_EQ(whole.Take(), c.offAtTheEnd);
    Modes bytes;
    for (char b : c.output) bytes.modes.Observe(std::string_view(&b, 1));
    EXPECT_EQ(bytes.Take(), "");
    bytes.modes.Restore();
    EXPECT_EQ(bytes.Take(), c.offAtTheEnd);
  }
}

TEST(InputModes, APopupTurnsReportsOffUntilItHidesAndTheEndTurnsEverythingOff) {
  Modes m;
  m.modes.Observe("\x1b[?1h\x1b[?1000;1005h\x1b[?2004h\x1b=\x1b[>1u\x1b[>3u");
  m.Take();
  EXPECT_TRUE(m.modes.mouseUtf8());
  m.modes.SetPopupShown(true);
  EXPECT_EQ(m.Take(), "\x1b[?1000l\x1b[?2004l");
  m.modes.SetPopupShown(false);
  EXPECT_EQ(m.Take(), "\x1b[?1000h\x1b[?2004h");
  m.modes.Restore();
  EXPECT_EQ(m.Take(), "\x1b[?1l\x1b[?1000l\x1b[?1005l\x1b[?2004l\x1b>\x1b[<2u");
  m.modes.Restore();
  EXPECT_EQ(m.Take(), "") << "nothing left on";
}

}  // namespace
}  // namespace host
