#include "host/shell_output_filter.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace host {
namespace {

TEST(ShellOutputFilter, PassesWhatTheEmulatorTakesAndDropsWhatWouldBreakIt) {
  const std::string many(20, ';');
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain text\r\n", "plain text\r\n"},
      {"\x1b[1;31mred\x1b[0m", "\x1b[1;31mred\x1b[0m"},
      {"\x1b[?1049h\x1b(0q\x1b(B\x1b"
       "7",
       "\x1b[?1049h\x1b(0q\x1b(B\x1b"
       "7"},
      {"\x1b[38;5;196mX\x1b[38:2::1:2:3mY", "\x1b[38;5;196mX\x1b[38:2::1:2:3mY"},
      {"\x1b]0;title \xC3\xA9\x07ok", "\x1b]0;title \xC3\xA9\x07ok"},  // a title, UTF-8 in it
      {"caf\xC3\xA9 \xE2\x96\x80\xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x96\x80\xF0\x9F\x98\x80"},
      {"a\x1b[2" + many + "mb", "ab"},      // too many parameters: dropped whole
      {"a\x1b[?1?2hb", "ab"},               // a leader in the middle
      {"a\x1b[1\r;2Hb", "a\r\x1b[1;2Hb"},   // a control inside acts at once
      {"a\x1b[12\x1b[3mb", "a\x1b[3mb"},    // an ESC abandons the sequence
      {"\x1b\x1b[m", "\x1b[m"},             // a second ESC starts afresh
      {"a\x1b\n[2" + many + "mb", "a\nb"},  // a control inside an escape acts, the escape goes on
      {"a\x1b'[2" + many + "mb", "ab"},     // after an intermediate, '[' still begins a CSI
      {"\x1b'[2;3m", "\x1b'[2;3m"},
      {"x\x1b[3b\xC3\xA9\x1b[b", "xxxx\xC3\xA9\xC3\xA9"},  // repeats are written out
      {"x\x1b[99999999b\x1b[1;70000H.", "x."},             // absurd numbers go
      {"a\x1b\x7f[;;m", "a\x7f\x1b[;;m"},  // so does DEL; what reaches the emulator is clean
      {"a\xC2\x82"
       "b\xC2\xA9",
       "ab\xC2\xA9"},  // C1 controls go, the copyright sign stays
      {"a\xC2\x01\x82"
       "b",
       "a\x01"
       "b"},  // a broken character goes too
      {"a\xFF\xFE\xC0\xAF"
       "b",
       "ab"},  // bytes that are no UTF-8 at all
      {"\x1bP$qm\x1b\\\x1bP$q\"q\x1b\\",
       "\x1bP$qm\x1b\\\x1bP$q\"q\x1b\\"},                                   // known status requests
      {"a\x1bP$qx\x1b\\b\x1bP$qmm\x1b\\", "a\x1bP$q\x1b\\b\x1bP$q\x1b\\"},  // unknown: asked empty
      {"\x1bP1$qx\x1b\\", "\x1bP1$qx\x1b\\"},                               // not a status request
      // The emulator skips controls inside the string and ends it at a BEL.
      {"\x1bP" + std::string(2, '\0') + "$q\"p\x1b\\", "\x1bP$q\x1b\\"},
      {"\x1bP$\nqx\x07\x1b\\", "\x1bP$q\x1b\\"},
      {"\x1bP$q\x01m\x7f\x1b\\", "\x1bP$qm\x1b\\"},
      {"\x1b \xC3P$q\"p\x1b\\", "\x1bP$q\x1b\\"},  // intermediates before it, a broken character
      {"\x1b!P$qm\x1b\\", "\x1bP$qm\x1b\\"},
  };
  for (const auto& c : cases) {
    ShellOutputFilter whole;
    EXPECT_EQ(whole.Filter(c.in), c.out);
    ShellOutputFilter split;
    std::string pieces;
    for (char ch : c.in) pieces += split.Filter(std::string(1, ch));
    EXPECT_EQ(pieces, c.out) << "split at every byte";
  }
}

TEST(ShellOutputFilter, FindsTheRequestToEraseTheSavedLines) {
  const struct {
    std::string in;
    std::optional<size_t> at;  // where it ends in the output
  } cases[] = {
      {"ab\x1b[3Jcd", 6},
      {"\x1b[H\x1b[2J\x1b[3J", 11},
      {"\x1b[2J\x1b[31J\x1b[?3J\x1b[3 J\x1b[3K", std::nullopt},
      {"\x1b[3J\x1b[3Jx", 8},  // the last one counts
  };
  for (const auto& c : cases) {
    ShellOutputFilter filter;
    filter.Filter(c.in);
    EXPECT_EQ(filter.TakeScrollbackErased(), c.at) << c.in;
    EXPECT_EQ(filter.TakeScrollbackErased(), std::nullopt);
  }
}

}  // namespace
}  // namespace host
