// The real host in a pseudo-terminal of this test, which plays the user's terminal: a shell that
// rings the bell a hundred thousand times reaches the terminal as a few bells, not one write each.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

#include "host/shell_pty.h"
#include "host/shell_screen.h"
#include "tests/host/kestrilo_binary.h"

namespace host {
namespace {

using testing::KestriloBinary;

TEST(HostBells, ShellBellsReachTheTerminalAtABoundedRate) {
  const std::string binary = KestriloBinary();
  ASSERT_TRUE(std::filesystem::exists(binary)) << binary;
  ShellPtyOptions options;
  options.argv = {binary};
  options.env["KESTRILO_COMMAND"] =
      "head -c 100000 /dev/zero | tr '\\000' '\\007'; echo rung$((6 * 7)); sleep 10";
  options.env["KESTRILO_SOCKET"] = "";
  ShellPty host(options);
  ShellScreen screen;
  std::string written;
  const auto start = std::chrono::steady_clock::now();
  const auto elapsedMs = [&start] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };
  bool done = false;
  while (!done && elapsedMs() < 20000) {
    pollfd p{host.fd(), POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    char buffer[8192];
    const ssize_t n = host.Read(buffer, sizeof buffer);
    if (n <= 0) break;
    const std::string text(buffer, size_t(n));
    written += text;
    if (text.find("\x1b[c") != std::string::npos) host.Write("\x1b[?62;22c");
    screen.Write(text);
    ShellScreen::Cells cells;
    screen.CopyTo(cells);
    std::string shown;
    for (size_t i = 0; i < cells.size(); i += 2) shown += char(cells[i]);
    done = shown.find("rung42") != std::string::npos;
  }
  ASSERT_TRUE(done) << "the shell's output after the bells is shown";
  const auto bells = std::count(written.begin(), written.end(), '\a');
  EXPECT_GE(bells, 1) << "the bell does ring";
  // At most one every 100 ms, plus the one at the start of a gap.
  EXPECT_LE(bells, 2 + elapsedMs() / 100) << "bells in " << elapsedMs() << " ms";
  host.Write("\x03");
}

}  // namespace
}  // namespace host
