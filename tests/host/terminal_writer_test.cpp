#include "host/terminal_writer.h"

#include <gtest/gtest.h>
#include <poll.h>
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

// A terminal that stops reading never holds the writer up: past the bound HasRoom says no, and the
// wake descriptor says when the terminal has taken enough again.
TEST(TerminalWriterTest, NeverWaitsAndSaysWhenThereIsRoomAgain) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string got;
  char buffer[65536];
  std::thread reader;
  size_t written = 0;
  {
    TerminalWriter writer(fds[1]);
    const std::string piece(64 << 10, 'x');
    while (writer.HasRoom()) {
      writer.Write(piece);  // the pipe is not read: this would block if Write could wait
      written += piece.size();
      ASSERT_LT(written, size_t(8 << 20)) << "the bound was never reached";
    }
    EXPECT_GE(written, TerminalWriter::kMaxWaiting);
    writer.Write("and more");  // still taken, and written in its turn
    pollfd wake{writer.WakeFd(), POLLIN, 0};
    EXPECT_EQ(poll(&wake, 1, 0), 0) << "no room yet";
    while (poll(&wake, 1, 0) == 0) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      ASSERT_GT(n, 0);
      got.append(buffer, size_t(n));
    }
    writer.TakeWake();
    EXPECT_TRUE(writer.HasRoom());
    reader = std::thread([&] {
      for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
    });
    writer.Drain();
  }
  close(fds[1]);
  reader.join();
  close(fds[0]);
  EXPECT_EQ(got.size(), written + 8);
  EXPECT_TRUE(got.ends_with("and more"));
}

}  // namespace
}  // namespace host
