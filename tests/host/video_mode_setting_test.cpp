/*
 * Checks which texts ParseVideoMode turns into a number from 0 to 255 and which it answers with
 * nullopt.
 */
#include "host/video_mode_setting.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// A leading zero does not mean octal: "013" is 13, while "13h" is 19.
TEST(VideoModeSetting, AcceptsDecimalAndBothHexForms) {
  const struct {
    const char* text;
    int mode;
  } cases[] = {
      {"3", 3},      {"7", 7},     {"07", 7},    {"013", 13},  {"13", 13},   {"13h", 0x13},
      {"13H", 0x13}, {"0x13", 19}, {"0X1f", 31}, {"ffh", 255}, {"255", 255}, {"0", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseVideoMode(c.text), c.mode) << c.text;
}

// "1f" lacks a hex mark, 256 is one too many, and the last text overflows even 64 bits.
TEST(VideoModeSetting, RefusesEverythingElse) {
  for (const char* text : {"", "h", "0x", "1f", "256", "100h", "0x100", "-1", "+3", " 3", "3 ",
                           "3.0", "0x1g", "13hh", "99999999999999999999"}) {
    EXPECT_EQ(ParseVideoMode(text), std::nullopt) << '"' << text << '"';
  }
}

}  // namespace
}  // namespace host
