#include "host/child_output_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

TEST(ChildOutputFilter, PassesWhatTheEmulatorTakesAndDropsWhatWouldBreakIt) {
  const std::string many(20, ';');
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain text\r\n", "plain text\r\n"},
      {"\x1b[1;31mred\x1b[0m", "\x1b[1;31mred\x1b[0m"},
      {"\x1b[?1049h\x1b(0q\x1b"
       "7",
       "\x1b[?1049h\x1b(0q\x1b"
       "7"},
      {"\x1b[38;5;196mX", "\x1b[38;5;196mX"},
      {"a\x1b[2" + many + "mb", "ab"},        // too many parameters: dropped whole
      {"a\x1b[??????????????hb", "ab"},       // too many leader bytes
      {"a\x1b[1\r;2Hb", "a\r\x1b[1;2Hb"},     // a control inside acts at once
      {"a\x1b[12\x1b[3mb", "a\x1b[3mb"},      // an ESC abandons the sequence
      {"\x1b\x1b[m", "\x1b[m"},               // a second ESC starts afresh
      {"a\x1b\n[2" + many + "mb", "a\nb"},    // controls inside an escape act at once
      {"a\x1b (\xff[2" + many + "mb", "ab"},  // intermediates and high bytes too
      {"\x1b(0q\x1b(B", "\x1b(0q\x1b(B"},
      {"a\xC2\x82"
       "b\xC2\xA9",
       "ab\xC2\xA9"},  // C1 controls go, the copyright sign stays
  };
  for (const auto& c : cases) {
    ChildOutputFilter whole;
    EXPECT_EQ(whole.Filter(c.in), c.out);
    ChildOutputFilter split;
    std::string pieces;
    for (char ch : c.in) pieces += split.Filter(std::string(1, ch));
    EXPECT_EQ(pieces, c.out) << "split at every byte";
  }
}

}  // namespace
}  // namespace host
