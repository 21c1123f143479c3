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

// What the shell writes, and what of it reaches the terminal, fed whole and a byte at a time.
TEST(InputModes, PassesOnTheShellsInputModesAndQuestionsOnly) {
  struct Case {
    std::string output, passed;
  };
  const Case cases[] = {
      {"\x1b[?2004hls\r\n\x1b[?2004l", "\x1b[?2004h\x1b[?2004l"},
      {"\x1b[?1;25;1000;1006h", "\x1b[?1h\x1b[?1000h\x1b[?1006h"},
      {"\x1b[?1049h\x1b[?25l\x1b[2J\x1b[1;1H", ""},
      {"\x1b=\x1b>", "\x1b=\x1b>"},
      {"\x1b[>1u\x1b[=5;1u\x1b[?u\x1b[<u\x1b[u", "\x1b[>1u\x1b[=5;1u\x1b[?u\x1b[<u"},
      {"\x1b]11;?\x07\x1b]10;?\x1b\\\x1b]4;1;?\x07", "\x1b]11;?\x07\x1b]10;?\x1b\\\x1b]4;1;?\x07"},
      {"\x1b]0;title\x07\x1b]11;rgb:1/2/3\x07\x1b]8;;http://x\x1b\\", ""},
      // Inside strings nothing counts, and a broken sequence leaves the next one whole.
      {"\x1bPq[?1000h\x1b\\\x1b_[?1h\x1b\\", ""},
      {"\x1b[?10\x1b[?2004h", "\x1b[?2004h"},
      {"\x1b]11;?\x1b[?1h", "\x1b[?1h"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    Modes whole;
    whole.modes.Observe(c.output);
    EXPECT_EQ(whole.Take(), c.passed);
    Modes bytes;
    for (char b : c.output) bytes.modes.Observe(std::string_view(&b, 1));
    EXPECT_EQ(bytes.Take(), c.passed);
  }
}

TEST(InputModes, APopupTurnsReportsOffUntilItHidesAndTheEndTurnsEverythingOff) {
  Modes m;
  m.modes.Observe("\x1b[?1h\x1b[?1000;1005h\x1b[?2004h\x1b=\x1b[>1u\x1b[>3u");
  m.Take();
  EXPECT_TRUE(m.modes.mouseUtf8());
  m.modes.SetPopupShown(true);
  EXPECT_EQ(m.Take(), "\x1b[?1000l\x1b[?2004l");
  m.modes.Observe("\x1b[?1004h");
  EXPECT_EQ(m.Take(), "") << "held while the popup is shown";
  m.modes.SetPopupShown(false);
  EXPECT_EQ(m.Take(), "\x1b[?1000h\x1b[?1004h\x1b[?2004h\x1b[?1004h");
  m.modes.Restore();
  EXPECT_EQ(m.Take(), "\x1b[?1l\x1b[?1000l\x1b[?1004l\x1b[?1005l\x1b[?2004l\x1b>\x1b[<2u");
  m.modes.Restore();
  EXPECT_EQ(m.Take(), "") << "nothing left on";
  // The shell's own full reset turns them off as well.
  m.modes.Observe(
      "\x1b[?1002h\x1b"
      "c");
  EXPECT_EQ(m.Take(), "\x1b[?1002h\x1b[?1002l");
}

}  // namespace
}  // namespace host
