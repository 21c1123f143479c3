/*
 * Feeds terminal output through ShellModes and checks both the escape string Restore builds and
 * the output with its bells taken out. State builds up in the object across Follow calls, so a
 * Restore depends on everything followed before it, plus the cursor place it is given.
 */
#include "host/shell_modes.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

// Copies the result into a string before scratch goes out of scope. The count in bells starts from
// 0 at each call, so it covers this output alone.
std::string Followed(ShellModes& modes, std::string_view output, int* bells = nullptr) {
  std::string scratch;
  int rung = 0;
  const std::string out(modes.Follow(output, scratch, rung));
  if (bells) *bells = rung;
  return out;
}

// What the shell set, and what gives it back after a popup with the cursor at row 5, column 7
// (1-based): fed whole and a byte at a time.
TEST(ShellModes, GivesBackWhatTheShellSet) {
  struct Case {
    const char* what;
    std::string output, restore;
  };
  // In the expected strings the region and origin mode come before the cursor address, because
  // setting either one homes the cursor.
  const std::string plainTail = "\x1b(B\x1b)B\x0f\x1b[0m\x1b[?25h";
  const Case cases[] = {
      {"nothing", "ls\r\n", "\x1b[r\x1b[?7h\x1b[5;7H" + plainTail},
      {"every attribute of the pen", "\x1b[1;2;3;4:3;5;7;8;9;53;38;5;200;48;2;1;2;3;58:2::9:8:7mx",
       "\x1b[r\x1b[?7h\x1b[5;7H\x1b(B\x1b)B\x0f"
       "\x1b[0;1;2;3;4:3;5;7;8;9;53;38;5;200;48;2;1;2;3;58:2::9:8:7m\x1b[?25h"},
      {"resets of parts of the pen", "\x1b[1;2;31;44m\x1b[22;39m\x1b[4m\x1b[24m",
       "\x1b[r\x1b[?7h\x1b[5;7H\x1b(B\x1b)B\x0f\x1b[0;44m\x1b[?25h"},
      {"a whole reset", "\x1b[1;7;91m\x1b[m", "\x1b[r\x1b[?7h\x1b[5;7H" + plainTail},
      {"the region, origin mode (the cursor counted from the region's top)", "\x1b[3;20r\x1b[?6h",
       "\x1b[3;20r\x1b[?6h\x1b[?7h\x1b[3;7H" + plainTail},
      {"no autowrap, insert mode, a hidden cursor", "\x1b[?7l\x1b[4h\x1b[?25l",
       "\x1b[r\x1b[?7l\x1b[5;7H\x1b(B\x1b)B\x0f\x1b[0m\x1b[4h\x1b[?25l"},
      {"the character sets and SO", "\x1b(0\x1b)0\x0e",
       "\x1b[r\x1b[?7h\x1b[5;7H\x1b(0\x1b)0\x0e\x1b[0m\x1b[?25h"},
      {"SI again", "\x1b)0\x0e\x0f", "\x1b[r\x1b[?7h\x1b[5;7H\x1b(B\x1b)0\x0f\x1b[0m\x1b[?25h"},
      {"ESC 8 brings back what ESC 7 saved",
       "\x1b[1m\x1b"
       "7\x1b[0;31m\x1b(0\x1b"
       "8",
       "\x1b[r\x1b[?7h\x1b[5;7H\x1b(B\x1b)B\x0f\x1b[0;1m\x1b[?25h"},
      {"nothing counts inside strings", "\x1bPq\x0e\x1b[1m\x1b\\\x1b]0;\x1b(0\x07",
       "\x1b[r\x1b[?7h\x1b[5;7H" + plainTail},
      {"a full reset",
       "\x1b[4h\x1b[?6h\x1b[2m\x1b"
       "c",
       "\x1b[r\x1b[?7h\x1b[5;7H" + plainTail},
      {"a soft reset", "\x1b[4h\x1b[3;9r\x1b[1m\x1b[!p", "\x1b[r\x1b[?7h\x1b[5;7H" + plainTail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShellModes whole;
    Followed(whole, c.output);
    // Row 4 and column 6 count from 0, so they come out as 5;7H. With origin mode on and the
    // region starting at row 3, the row becomes 5 - 3 + 1 = 3.
    EXPECT_EQ(whole.Restore(4, 6), c.restore);
    ShellModes bytes;
    for (char b : c.output) Followed(bytes, std::string_view(&b, 1));
    EXPECT_EQ(bytes.Restore(4, 6), c.restore);
  }
}

TEST(ShellModes, APendingWrapIsBroughtBackByTheLastCharacter) {
  ShellModes modes;
  Followed(modes, "\x1b[1mab\xc3\xa9");
  EXPECT_TRUE(modes.lastPrinted());
  // Addressing the cursor drops a pending wrap, so the two-byte character has to be printed again
  // at column 79, in its bold pen.
  const std::string restore = modes.Restore(0, 79, true);
  EXPECT_NE(restore.find("\x1b[0;1m\xc3\xa9\x1b[?25h"), std::string::npos) << restore;
  // An erase is not text, so nothing is left to repeat, even with the wrap passed as pending.
  Followed(modes, "\x1b[K");
  EXPECT_FALSE(modes.lastPrinted());
  EXPECT_EQ(modes.Restore(0, 79, true).find("\xc3\xa9"), std::string::npos);
}

// Bells leave the output, to be rung at the host's rate; a BEL that ends a string stays.
TEST(ShellModes, TakesTheBellsOutOfTheOutput) {
  ShellModes modes;
  int bells = 0;
  EXPECT_EQ(Followed(modes,
                     "a\x07"
                     "b\x1b]0;t\x07"
                     "c\x07\x07",
                     &bells),
            "ab\x1b]0;t\x07"
            "c");
  // One after a and two after c; the BEL that closes the title is not counted.
  EXPECT_EQ(bells, 3);
  EXPECT_EQ(Followed(modes, "plain", &bells), "plain");
  EXPECT_EQ(bells, 0);
}

}  // namespace
}  // namespace host
