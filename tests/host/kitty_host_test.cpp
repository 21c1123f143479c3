// The real host in a pseudo-terminal of this test, which plays a terminal that speaks the
// keyboard protocol with key releases (tmux cannot send releases): the host turns the protocol
// on while a popup is shown and off when it hides, a held Left moves Wall Breaker's paddle and
// its release stops it. The test's own emulator shows what the host drew.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "host/shell_pty.h"
#include "host/shell_screen.h"
#include "tests/host/kestrilo_binary.h"

namespace host {
namespace {

using testing::KestriloBinary;

class KittyTerminal {
 public:
  // answerAfterMs: how long the terminal takes to answer the host's questions.
  explicit KittyTerminal(const std::string& binary, int answerAfterMs = 0)
      : answerAfter_(answerAfterMs) {
    ShellPtyOptions options;
    options.argv = {binary};
    options.env["KESTRILO_COMMAND"] = "exec sh";
    options.env["KESTRILO_SOCKET"] = "";
    options.env["PS1"] = "$ ";
    host_ = std::make_unique<ShellPty>(options);
  }
  // Reads what the host wrote for up to `ms`, answering its questions as such a terminal does.
  void Pump(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
      Answer();
      pollfd p{host_->fd(), POLLIN, 0};
      if (poll(&p, 1, answerAt_ ? 1 : 10) <= 0) continue;
      char buffer[8192];
      const ssize_t n = host_->Read(buffer, sizeof buffer);
      if (n <= 0) break;
      const std::string text(buffer, size_t(n));
      written += text;
      if (text.find("\x1b[?u") != std::string::npos) answers_ += "\x1b[?0u";
      if (text.find("\x1b[c") != std::string::npos) answers_ += "\x1b[?62;22c";
      if (!answers_.empty() && !answerAt_)
        answerAt_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(answerAfter_);
      screen_.Write(text);
    }
  }
  // Sends the answers once they are due.
  void Answer() {
    if (answerAt_ && std::chrono::steady_clock::now() >= *answerAt_) {
      host_->Write(std::exchange(answers_, {}));
      answerAt_.reset();
    }
  }
  bool WaitFor(const std::string& text, int ms = 5000) {
    for (int waited = 0; waited < ms; waited += 50) {
      if (Text().find(text) != std::string::npos) return true;
      Pump(50);
    }
    return false;
  }
  std::string Text() {
    ShellScreen::Cells cells;
    screen_.CopyTo(cells);
    std::string text;
    for (size_t i = 0; i < cells.size(); i += 2) text += char(cells[i]);
    return text;
  }
  // The leftmost column of Wall Breaker's paddle: yellow lower halves on screen row 14.
  int PaddleColumn() {
    ShellScreen::Cells cells;
    screen_.CopyTo(cells);
    for (int col = 6; col < 30; ++col) {
      if ((cells[size_t(14 * 160 + col * 2 + 1)] & 0x70) == 0x60) return col;
    }
    return -1;
  }
  void Send(const std::string& bytes) {
    host_->Write(bytes);
    host_->Flush();
  }
  std::string written;

 private:
  std::unique_ptr<ShellPty> host_;
  ShellScreen screen_;
  int answerAfter_;
  std::string answers_;
  std::optional<std::chrono::steady_clock::time_point> answerAt_;
};

TEST(KittyHost, ReleasesFromTheTerminalStopThePaddle) {
  const std::string binary = KestriloBinary();
  ASSERT_TRUE(std::filesystem::exists(binary)) << binary;
  KittyTerminal term(binary);
  ASSERT_TRUE(term.WaitFor("KESTRILO is now resident."));
  ASSERT_TRUE(term.WaitFor("$ "));
  EXPECT_EQ(term.written.find("\x1b[>11u"), std::string::npos) << "the shell's keys as it asked";

  term.Send("\x1b\x07");  // Ctrl+Alt+G as the shell's mode sends it
  ASSERT_TRUE(term.WaitFor("Hide KESTRILO"));
  EXPECT_NE(term.written.find("\x1b[>11u"), std::string::npos) << "the protocol is turned on";
  term.Send("\x1b[119u\x1b[119;1:3u");  // w
  ASSERT_TRUE(term.WaitFor("Level"));
  term.Pump(1500);  // the serve
  const int start = term.PaddleColumn();
  ASSERT_GT(start, 0);
  term.Send("\x1b[1;1D");  // Left pressed: no autorepeat follows
  term.Pump(500);
  const int moved = term.PaddleColumn();
  EXPECT_LT(moved, start - 2) << "a held key keeps the paddle moving";
  term.Send("\x1b[1;1:3D");  // released
  term.Pump(200);
  const int stopped = term.PaddleColumn();
  term.Pump(500);
  EXPECT_EQ(term.PaddleColumn(), stopped) << "the release stops it";

  term.Send("\x1b[27u");  // ESC hides the popup; its release comes after
  term.Pump(300);
  EXPECT_NE(term.written.find("\x1b[<u"), std::string::npos) << "the protocol is turned off";
  term.Send("\x1b[27;1:3u");
  term.Send("echo ok$((40 + 2))\r");
  EXPECT_TRUE(term.WaitFor("ok42")) << "the shell got neither the ESC nor its release";
  term.Send("exit\r");
  term.Pump(1500);
}

// A terminal that answers after the host stopped waiting (a slow link): its answers are the
// host's, never the shell's input, and still tell it that the protocol is there.
TEST(KittyHost, LateAnswersStillCountAndNeverReachTheShell) {
  const std::string binary = KestriloBinary();
  ASSERT_TRUE(std::filesystem::exists(binary)) << binary;
  KittyTerminal term(binary, 300);
  ASSERT_TRUE(term.WaitFor("$ "));
  term.Pump(500);
  term.Send("echo typed\r");
  ASSERT_TRUE(term.WaitFor("typed"));
  term.Send("\x1b\x07");
  ASSERT_TRUE(term.WaitFor("Hide KESTRILO"));
  EXPECT_NE(term.written.find("\x1b[>11u"), std::string::npos) << "the protocol is turned on";
  term.Send("\x1b[27u\x1b[27;1:3u");
  term.Pump(300);
  const std::string text = term.Text();
  EXPECT_EQ(text.find("62;22c"), std::string::npos) << text;
  EXPECT_EQ(text.find("[?0u"), std::string::npos) << text;
  term.Send("exit\r");
  term.Pump(1000);
}

// A shell that asks the terminal for the keyboard protocol itself gets every key in it, exactly
// as this terminal sends it, with text, a paste and the hot key around: the host passes the
// shell's flags on and the bytes back untouched.
TEST(KittyHost, TheShellsOwnProtocolKeysReachItAsSent) {
  const std::string binary = KestriloBinary();
  ASSERT_TRUE(std::filesystem::exists(binary)) << binary;
  KittyTerminal term(binary);
  ASSERT_TRUE(term.WaitFor("$ "));
  const std::string file = ::testing::TempDir() + "kitty_keys_" + std::to_string(getpid());
  term.Send("stty raw -echo min 0 time 60; printf '\\033[>11u'; echo READY; cat > " + file +
            "; printf '\\033[<u'; stty sane; echo DONE\r");
  ASSERT_TRUE(term.WaitFor("READY"));
  EXPECT_NE(term.written.find("\x1b[>11u"), std::string::npos) << "the shell's flags passed on";

  std::string sent;
  auto send = [&](const std::string& bytes) {
    term.Send(bytes);
    sent += bytes;
    term.Pump(20);
  };
  for (const char* key :
       {"\x1b[97u",      "\x1b[97;1:3u",    "\x1b[97;2u",   "\x1b[49;5u",
        "\x1b[57441;2u", "\x1b[57441;1:3u", "\x1b[1;5D",    "\x1b[1;1:2D",
        "\x1b[1;1:3D",   "\x1b[P",          "\x1b[23;3~",   "\x1b[13;3u",
        "\x1b[32;3u",    "\x1b[27u",        "\x1b[27;1:3u", "\x1b[57399u",
        "\x1b[57376u",   "\x1b[233u",       "\xc3\xa9",     "\x1b[200~a b\xe2\x82\xac\x1b[201~"}) {
    send(key);
  }
  std::string paste;
  while (paste.size() < 10240) paste += "paste \xc3\xa9\xc3\xbc \xe2\x82\xac mixed text ==== \r";
  send(paste);
  // ESC and at once the hot key: the menu, and only the ESC for the shell. The keys typed while
  // the menu is shown, the ESC that hides it and that ESC's release are the menu's.
  send("\x1b[27u\x1b[27;1:3u");
  term.Send("\x1b[103;7u\x1b[103;7:3u");
  EXPECT_TRUE(term.WaitFor("Hide KESTRILO"));
  term.Send("z\x1b[27u");
  term.Pump(300);
  term.Send("\x1b[27;1:3u");
  send("\x1b[98u");
  ASSERT_TRUE(term.WaitFor("DONE", 15000));
  std::string got;
  if (FILE* f = fopen(file.c_str(), "rb")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, f)) > 0;) got.append(buffer, n);
    fclose(f);
  }
  std::remove(file.c_str());
  EXPECT_TRUE(got == sent) << "got " << got.size() << " bytes of " << sent.size() << ", ending "
                           << got.substr(got.size() > 40 ? got.size() - 40 : 0);
  term.Send("exit\r");
  term.Pump(1000);
}

}  // namespace
}  // namespace host
