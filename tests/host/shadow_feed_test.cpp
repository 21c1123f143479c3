#include "host/shadow_feed.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

// Pieces small and large, fed at once or by the thread: the screen read through Synced has them
// all, in order, as a screen fed directly has.
TEST(ShadowFeedTest, TheScreenReadHasEveryPieceInOrder) {
  ShellScreen fed(40, 10), direct(40, 10);
  std::string last;
  {
    ShadowFeed feed(fed);
    for (int i = 0; i < 300; ++i) {
      std::string piece = "\x1b[3" + std::to_string(i % 8) + "m" + std::to_string(i) + "\r\n";
      if (i % 7 == 0)
        piece += std::string(ShadowFeed::kAtOnce, 'x') + "\r\n";  // through the thread
      feed.Write(piece, false);
      direct.Write(piece, false);
      if (i % 50 == 0) {
        EXPECT_EQ(feed.Synced().Frame().cells, direct.Frame().cells) << i;
      }
    }
    feed.Write("end", true);
    direct.Write("end", true);
    EXPECT_EQ(feed.Synced().Frame().cells, direct.Frame().cells);
    EXPECT_EQ(feed.Synced().cursor(), direct.cursor());
  }
}

}  // namespace
}  // namespace host
