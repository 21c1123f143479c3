// A terminal for the benchmarks: runs a command on a pseudo-terminal of its own, reads all that
// it writes through libvterm as a terminal would show it, answers the queries as libvterm's own
// terminal does (or, with --mute, answers none), and times what the screen shows.
//
//   kestrilo_term_driver [--mute] [--cols N] [--rows N] [--settle MS] [--pidfile FILE]
//                        [--readyfile FILE] MODE ARGS -- COMMAND...
//
//   startup TEXT       milliseconds from the start until TEXT is on the screen
//   prompt             milliseconds from the start until the screen shows a shell's prompt,
//                      whatever the shell's rc files make of it: the text left of the cursor on
//                      the cursor's row ends in "$ ", "# ", "% " or "> ", and the screen (its
//                      text and the cursor) then stays as it is for --settle milliseconds (200).
//                      The figure is the time of the screen's last change, not of the end of
//                      the wait
//   keys TEXT N        once TEXT shows, types N letters one at a time, 30 ms apart (TEXT must
//                      be the prompt that echoes them); for each, the milliseconds until the
//                      screen shows it after TEXT. Prints every figure on one line. Ctrl+U
//                      clears the line every 50 letters.
//   exit               milliseconds from the start until the command has ended and all its
//                      output has been read (shown only for its first 64 KB, where the queries
//                      come: the figure is the subject's, not this terminal's parser's)
//   hold TEXT SECONDS  once TEXT shows, keeps reading and showing for SECONDS, then prints the
//                      bytes read; the caller measures CPU meanwhile
//   paste TEXT FILE    once TEXT shows, writes FILE to the command as a terminal writes a paste
//                      (as fast as the command's terminal takes it, reading the echo meanwhile),
//                      then Ctrl+D; milliseconds from the first byte until the command has ended
//                      and all its output has been read (not shown, as with exit)
//
// The figures go to standard output; the command's pid goes to the pid file at the start, and
// the ready file is made once TEXT shows.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int64_t NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "term_driver: %s\n", why.c_str());
  std::exit(2);
}

struct Terminal {
  int master = -1;
  pid_t pid = -1;
  bool mute = false;
  bool ended = false;
  int rows = 25, cols = 80;
  uint64_t bytesRead = 0;
  uint64_t showLimit = UINT64_MAX;  // bytes past this are read but not parsed
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;

  // Writes bytes to the command, as typed keys.
  void Send(const char* bytes, size_t len) const {
    while (len > 0) {
      const ssize_t n = write(master, bytes, len);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      bytes += n;
      len -= size_t(n);
    }
  }
  void Send(const std::string& keys) const { Send(keys.data(), keys.size()); }

  // libvterm's answers to the command's queries (device attributes, cursor position).
  static void Reply(const char* bytes, size_t len, void* user) {
    auto* self = static_cast<Terminal*>(user);
    if (!self->mute) self->Send(bytes, len);
  }

  void Start(char** argv) {
    vt = vterm_new(rows, cols);
    vterm_set_utf8(vt, 1);
    screen = vterm_obtain_screen(vt);
    vterm_screen_reset(screen, 1);
    vterm_output_set_callback(vt, Reply, this);
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) Fail(std::string("forkpty: ") + std::strerror(errno));
    if (pid == 0) {
      setenv("TERM", "xterm-256color", 1);
      execvp(argv[0], argv);
      std::fprintf(stderr, "cannot run %s: %s\n", argv[0], std::strerror(errno));
      _exit(127);
    }
  }

  // Reads what is there (waiting up to timeoutMs for it) and shows it; false once the command
  // has closed its terminal.
  bool Pump(int timeoutMs) {
    if (ended) return false;
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return true;
    char buffer[65536];
    for (;;) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n > 0) {
        if (bytesRead < showLimit) vterm_input_write(vt, buffer, size_t(n));
        bytesRead += uint64_t(n);
        if (size_t(n) < sizeof buffer) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      ended = true;  // EIO: every process on the terminal has ended
      return false;
    }
    return true;
  }

  std::string Text() const {
    std::string text;
    for (int row = 0; row < rows; ++row) {
      for (int col = 0; col < cols; ++col) {
        VTermScreenCell cell;
        vterm_screen_get_cell(screen, VTermPos{row, col}, &cell);
        const uint32_t c = cell.chars[0];
        text += c == 0 ? ' ' : c < 128 ? char(c) : '?';
      }
      text += '\n';
    }
    return text;
  }

  bool Shows(const std::string& what) const { return Text().find(what) != std::string::npos; }

  VTermPos Cursor() const {
    VTermPos cursor;
    vterm_state_get_cursorpos(vterm_obtain_state(vt), &cursor);
    return cursor;
  }

  // The screen's text with the cursor's place: what a change of the screen changes.
  std::string Look() const {
    const VTermPos cursor = Cursor();
    return Text() + std::to_string(cursor.row) + ";" + std::to_string(cursor.col);
  }

  // Whether the text left of the cursor ends as a shell's prompt does.
  bool PromptAtCursor() const {
    const VTermPos cursor = Cursor();
    if (cursor.row < 0 || cursor.row >= rows || cursor.col < 2) return false;
    const std::string row = Text().substr(size_t(cursor.row) * size_t(cols + 1), size_t(cols));
    const std::string tail = row.substr(size_t(cursor.col) - 2, 2);
    return tail == "$ " || tail == "# " || tail == "% " || tail == "> ";
  }

  // Reads until the screen shows the text; false when the command ends first or 30 s pass.
  bool WaitFor(const std::string& what) {
    const int64_t until = NowUs() + 30000000;
    while (!Shows(what)) {
      if (NowUs() > until || !Pump(50)) return Shows(what);
    }
    return true;
  }

  int Reap() {
    int raw = 0;
    waitpid(pid, &raw, 0);
    return raw;
  }
};

double Ms(int64_t us) {
  return double(us) / 1000.0;
}

constexpr int64_t kKeyGapUs = 30000;

}  // namespace

int main(int argc, char** argv) {
  Terminal term;
  const char* pidFile = nullptr;
  const char* readyFile = nullptr;
  int settleMs = 200;
  int i = 1;
  for (; i < argc && std::strncmp(argv[i], "--", 2) == 0 && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string option = argv[i];
    if (option == "--mute") {
      term.mute = true;
    } else if (option == "--cols" && i + 1 < argc) {
      term.cols = std::atoi(argv[++i]);
    } else if (option == "--rows" && i + 1 < argc) {
      term.rows = std::atoi(argv[++i]);
    } else if (option == "--settle" && i + 1 < argc) {
      settleMs = std::atoi(argv[++i]);
    } else if (option == "--pidfile" && i + 1 < argc) {
      pidFile = argv[++i];
    } else if (option == "--readyfile" && i + 1 < argc) {
      readyFile = argv[++i];
    } else {
      Fail("unknown option " + option);
    }
  }
  std::vector<std::string> args;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) args.push_back(argv[i]);
  if (i + 1 >= argc || args.empty()) Fail("usage: [options] MODE ARGS -- COMMAND...");
  char** command = argv + i + 1;
  const std::string mode = args[0];
  signal(SIGPIPE, SIG_IGN);

  const int64_t start = NowUs();
  term.Start(command);
  if (pidFile) {
    if (FILE* f = std::fopen(pidFile, "w")) {
      std::fprintf(f, "%d\n", int(term.pid));
      std::fclose(f);
    }
  }
  auto type = [&](const std::string& keys) { term.Send(keys); };

  if (mode == "startup" && args.size() == 2) {
    if (!term.WaitFor(args[1])) Fail("the screen never showed " + args[1]);
    std::printf("%.2f\n", Ms(NowUs() - start));
  } else if (mode == "prompt" && args.size() == 1) {
    // Read until a prompt shows and the screen has kept still after it; the figure is when it
    // last changed.
    const int64_t settleUs = int64_t(settleMs) * 1000;
    const int64_t until = start + 60000000;
    std::string look = term.Look();
    int64_t changed = NowUs();
    for (;;) {
      const bool prompt = term.PromptAtCursor();
      const int64_t quietUs = NowUs() - changed;
      if (prompt && quietUs >= settleUs) break;
      if (NowUs() > until) Fail("the screen never showed a prompt");
      const bool open = term.Pump(prompt ? int((settleUs - quietUs) / 1000) + 1 : 50);
      if (std::string now = term.Look(); now != look) {
        look = std::move(now);
        changed = NowUs();
      }
      if (!open && !term.PromptAtCursor()) Fail("the command ended before a prompt showed");
      if (!open) break;
    }
    std::printf("%.2f\n", Ms(changed - start));
  } else if (mode == "keys" && args.size() == 3) {
    const std::string prompt = args[1];
    const int count = std::atoi(args[2].c_str());
    if (!term.WaitFor(prompt)) Fail("the screen never showed " + prompt);
    std::string typed;
    for (int k = 0; k < count; ++k) {
      if (typed.size() == 50) {
        type("\x15");  // Ctrl+U: the line goes
        const int64_t until = NowUs() + 10000000;
        while (term.Shows(prompt + typed.substr(0, 1)) && NowUs() < until) term.Pump(20);
        typed.clear();
      }
      // A pause between keys, as between a person's keystrokes, so that each key finds the
      // screen at rest.
      for (const int64_t rest = NowUs() + kKeyGapUs; NowUs() < rest;) term.Pump(1);
      const char key = char('a' + k % 26);
      typed += key;
      const int64_t sent = NowUs();
      type(std::string(1, key));
      while (!term.Shows(prompt + typed)) {
        if (!term.Pump(1000) || NowUs() - sent > 10000000) Fail("a typed key never showed");
      }
      std::printf("%s%.3f", k ? " " : "", Ms(NowUs() - sent));
    }
    std::printf("\n");
  } else if (mode == "exit" && args.size() == 1) {
    // What is timed here is the subject, not this terminal's parser: past the start, where
    // the queries come, the output is only read.
    term.showLimit = 65536;
    while (term.Pump(1000)) {
    }
    std::printf("%.2f\n", Ms(NowUs() - start));
  } else if (mode == "hold" && args.size() == 3) {
    if (!term.WaitFor(args[1])) Fail("the screen never showed " + args[1]);
    if (FILE* f = readyFile ? std::fopen(readyFile, "w") : nullptr) std::fclose(f);
    const uint64_t before = term.bytesRead;
    const int64_t until = NowUs() + int64_t(std::atof(args[2].c_str()) * 1e6);
    while (NowUs() < until && term.Pump(int((until - NowUs()) / 1000) + 1)) {
    }
    std::printf("%llu\n", static_cast<unsigned long long>(term.bytesRead - before));
  } else if (mode == "paste" && args.size() == 3) {
    std::string text;
    if (FILE* f = std::fopen(args[2].c_str(), "rb")) {
      char buffer[65536];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
      std::fclose(f);
    } else {
      Fail("cannot read " + args[2]);
    }
    text += '\x04';  // the end of the input, at the start of a line
    if (!term.WaitFor(args[1])) Fail("the screen never showed " + args[1]);
    term.showLimit = term.bytesRead;
    const int64_t first = NowUs();
    const int flags = fcntl(term.master, F_GETFL);
    size_t sent = 0;
    while (sent < text.size()) {
      pollfd p{term.master, POLLIN | POLLOUT, 0};
      if (poll(&p, 1, 10000) <= 0) Fail("the paste stalled");
      if (p.revents & POLLOUT) {
        // Only as much as the terminal takes now: the echo must be read meanwhile.
        fcntl(term.master, F_SETFL, flags | O_NONBLOCK);
        const ssize_t n =
            write(term.master, text.data() + sent, std::min<size_t>(4096, text.size() - sent));
        fcntl(term.master, F_SETFL, flags);
        if (n > 0) sent += size_t(n);
        if (n < 0 && errno != EAGAIN && errno != EINTR) Fail("the command's terminal went away");
      }
      if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && !term.Pump(0))
        Fail("ended during the paste");
    }
    while (term.Pump(1000)) {
    }
    std::printf("%.2f\n", Ms(NowUs() - first));
  } else {
    Fail("unknown mode " + mode);
  }
  std::fflush(stdout);
  if (!term.ended) {
    close(term.master);
    kill(term.pid, SIGHUP);
  }
  term.Reap();
  return 0;
}
