// The real host in a pseudo-terminal of this test, which plays a user's terminal that stops
// reading in the middle of a flood (a network hiccup, a suspended laptop): Ctrl-C typed meanwhile
// still reaches the shell, whose output only waits.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "host/shell_pty.h"
#include "tests/host/kestrilo_binary.h"

namespace host {
namespace {

using testing::KestriloBinary;
using Clock = std::chrono::steady_clock;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(HostStall, KeysReachTheShellWhileTheTerminalStopsReading) {
  const std::string binary = KestriloBinary();
  ASSERT_TRUE(std::filesystem::exists(binary)) << binary;
  char folder[] = "/tmp/kestrilo-stall-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string marker = std::string(folder) + "/interrupted";
  ShellPtyOptions options;
  options.argv = {binary};
  // The shell's trap runs once the flood has died of the interrupt.
  options.env["KESTRILO_COMMAND"] =
      "trap 'touch " + marker + "; exit 0' INT; seq 1 1000000000; sleep 100";
  options.env["KESTRILO_SOCKET"] = "";
  ShellPty host(options);

  // Reads what the host writes for a while, answering its question.
  std::string written;
  bool answered = false;
  const auto read = [&](int64_t forMs) {
    const auto start = Clock::now();
    while (MsSince(start) < forMs) {
      pollfd p{host.fd(), POLLIN, 0};
      if (poll(&p, 1, 20) <= 0) continue;
      char buffer[65536];
      const ssize_t n = host.Read(buffer, sizeof buffer);
      if (n <= 0) return;
      written.append(buffer, size_t(n));
      if (!answered && written.find("\x1b[c") != std::string::npos) {
        host.Write("\x1b[?62;22c");
        answered = true;
      }
      if (answered) written.clear();  // the flood is not kept
    }
  };
  read(1500);  // the flood is on
  // The terminal stops reading: the host soon has more waiting than it keeps for it.
  const auto stalled = Clock::now();
  while (MsSince(stalled) < 1500) {
    pollfd p{host.fd(), POLLIN, 0};
    poll(&p, 1, 50);
  }
  host.Write("\x03");
  bool interrupted = false;
  while (!interrupted && MsSince(stalled) < 15000) {
    pollfd p{host.fd(), POLLIN, 0};
    poll(&p, 1, 50);  // never read
    interrupted = std::filesystem::exists(marker);
  }
  EXPECT_TRUE(interrupted) << "Ctrl-C reached the shell while the terminal did not read";
  read(500);  // the terminal reads again
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace host
