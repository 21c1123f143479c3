#include "host/terminal_writer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace host {
namespace {

// Small writes go out at once and large ones through the thread: whatever the mix, the
// terminal gets the bytes in the order written, all of them by the time Drain returns.
TEST(TerminalWriterTest, KeepsTheOrderOfSmallAndLargeWrites) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  std::thread reader([&] {
    char buffer[65536];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
  });
  std::string sent;
  {
    TerminalWriter writer(fds[1]);
    for (int i = 0; i < 200; ++i) {
      // A slow reader keeps the large pieces waiting while the small ones come.
      const std::string piece =
          i % 3 == 0 ? std::string(100000 + i, char('a' + i % 26)) : "<" + std::to_string(i) + ">";
      writer.Write(piece);
      sent += piece;
    }
    writer.Drain();
    writer.Write("end");
    sent += "end";
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(got.size(), sent.size());
  EXPECT_TRUE(got == sent);
}

}  // namespace
}  // namespace host
