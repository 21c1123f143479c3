/*
 * Runs real commands on a pseudo-terminal through ShellPty and checks their output, exit status,
 * start errors and cleanup. The helpers build the options and drain the terminal with poll and
 * Read; a test that wants the exit status reads to the end first, then calls WaitForExit.
 */
#include "host/shell_pty.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <optional>
#include <string>

namespace host {
namespace {

constexpr int kGenerousTimeoutMs = 10000;

// Reads the shell's output until `until` has appeared (or, with an empty `until`, until the
// terminal closes). Gives up when nothing arrives for a long time.
std::string ReadOutput(ShellPty& shell, std::string_view until = {}) {
  std::string out;
  for (;;) {
    // Searches everything read so far, so a match split over two reads is still found.
    if (!until.empty() && out.find(until) != std::string::npos) return out;
    pollfd readable{shell.fd(), POLLIN, 0};
    // The timeout starts again on each pass, so it limits silence and not the total time. The
    // marker shows up in the failure message of the caller.
    if (poll(&readable, 1, kGenerousTimeoutMs) <= 0) return out + "<timed out>";
    char buffer[256];
    ssize_t n = shell.Read(buffer, sizeof buffer);
    if (n < 0) return out;
    out.append(buffer, size_t(n));
  }
}

ShellPtyOptions Command(std::vector<std::string> argv,
                        std::map<std::string, std::string> env = {}) {
  ShellPtyOptions options;
  options.argv = std::move(argv);
  options.env = std::move(env);
  return options;
}

ShellPty ShellCommand(const std::string& script, std::map<std::string, std::string> env = {}) {
  return ShellPty(Command({"/bin/sh", "-c", script}, std::move(env)));
}

TEST(ShellPtyTest, RunsCommandIn80x25TerminalWithItsEnvironment) {
  ShellPty shell = ShellCommand(
      "printf hello; stty size; printf '%s|%s|' \"$TERM\" \"$PROBE\"; exit 3", {{"PROBE", "on"}});
  std::string out = ReadOutput(shell);
  // stty prints rows before columns, and the terminal turns the newline into CR LF.
  EXPECT_NE(out.find("hello25 80\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("xterm-256color|on|"), std::string::npos) << out;
  EXPECT_EQ(shell.WaitForExit(kGenerousTimeoutMs), 3);
  EXPECT_EQ(shell.Exited(), 3);
}

TEST(ShellPtyTest, DeliversWrittenKeysToTheShell) {
  ShellPty shell = ShellCommand("read line; printf '<%s>' \"$line\"");
  // The terminal's line input turns the CR into the newline that read waits for. It may also echo
  // the keys, hence the angle brackets, which can come from printf alone.
  shell.Write("typed\r");
  EXPECT_FALSE(shell.WantsWrite());
  std::string out = ReadOutput(shell);
  EXPECT_NE(out.find("<typed>"), std::string::npos) << out;
  EXPECT_EQ(shell.WaitForExit(kGenerousTimeoutMs), 0);
}

TEST(ShellPtyTest, RunsCommandInATerminalOfTheSizeGiven) {
  ShellPtyOptions options = Command({"/bin/sh", "-c", "stty size"});
  options.columns = 132;
  options.rows = 43;
  options.confirmLater = true;
  ShellPty shell(options);
  shell.ConfirmStarted();
  EXPECT_NE(ReadOutput(shell).find("43 132\r\n"), std::string::npos);
  EXPECT_EQ(shell.WaitForExit(kGenerousTimeoutMs), 0);
}

// A command that cannot start is reported by the constructor, or with confirmLater by
// ConfirmStarted, which leaves nothing behind: no shell, no terminal.
TEST(ShellPtyTest, ReportsACommandThatCannotStart) {
  struct Case {
    std::string command, message;
    int status;
  };
  for (const bool later : {false, true}) {
    for (const Case& c : {
             // The statuses follow the shell's convention: 127 for a command not found, 126 for
             // one found but not runnable.
             Case{"kestrilo-no-such-command", "kestrilo-no-such-command: command not found", 127},
             Case{"/no/such/dir/tool", "/no/such/dir/tool: no such file or directory", 127},
             Case{"/etc/passwd", "cannot run /etc/passwd: permission denied", 126},
         }) {
      ShellPtyOptions options = Command({c.command});
      options.confirmLater = later;
      std::optional<CommandStartError> error;
      try {
        ShellPty shell(options);
        EXPECT_TRUE(later) << c.command << ": the constructor did not wait";
        // Taken before ConfirmStarted, so that the reaping can be checked once that call has
        // thrown.
        const pid_t pid = shell.pid();
        try {
          shell.ConfirmStarted();
        } catch (const CommandStartError& e) {
          error = e;
          EXPECT_EQ(shell.fd(), -1);
          // With WNOHANG, a child still running would give 0 and an unreaped one its pid; -1 means
          // there is no such child left.
          EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "not reaped: " << c.command;
        }
        shell.ConfirmStarted();  // nothing more to wait for
      } catch (const CommandStartError& e) {
        EXPECT_FALSE(later) << c.command << ": the constructor waited";
        error = e;
      }
      ASSERT_TRUE(error) << c.command << " started";
      EXPECT_EQ(error->what(), c.message);
      EXPECT_EQ(error->status, c.status) << c.command;
    }
  }
}

TEST(ShellPtyTest, EndsAndReapsTheShellWhenDestroyed) {
  // An ignored signal stays ignored across exec, so in the second script a hangup alone does not
  // end the sleep.
  for (std::string script :
       {"printf ready; exec sleep 1000", "trap '' HUP; printf ready; exec sleep 1000"}) {
    pid_t pid;
    {
      ShellPty shell = ShellCommand(script);
      pid = shell.pid();
      // Waiting for the word makes sure that the trap is set before the destructor runs.
      ASSERT_NE(ReadOutput(shell, "ready").find("ready"), std::string::npos);
      EXPECT_EQ(shell.Exited(), std::nullopt);
    }
    // Signal 0 sends nothing and just checks that the process exists, which a zombie still does.
    EXPECT_EQ(kill(pid, 0), -1) << script;  // not even a zombie is left
    EXPECT_EQ(errno, ESRCH);
  }
}

}  // namespace
}  // namespace host
