#include "host/shell_pty.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace host {

namespace {

constexpr int kHangupGraceMs = 500;

// The command to run: the given one, else the user's shell.
std::vector<std::string> CommandLine(const ShellPtyOptions& options) {
  if (!options.argv.empty()) return options.argv;
  const char* shell = std::getenv("SHELL");
  return {shell != nullptr && *shell != '\0' ? shell : "/bin/sh"};
}

std::string_view NameOf(std::string_view assignment) {
  return assignment.substr(0, assignment.find('='));
}

// The host's environment with TERM and the extra variables put in. COLUMNS and LINES are left
// out unless asked for: the host's values would contradict the 80x25 terminal.
std::vector<std::string> ShellEnvironment(const ShellPtyOptions& options) {
  auto replaced = [&](std::string_view name) {
    return options.env.count(std::string(name)) != 0 || (name == "TERM" && !options.term.empty()) ||
           name == "COLUMNS" || name == "LINES";
  };
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (!replaced(NameOf(*e))) env.emplace_back(*e);
  }
  if (!options.term.empty() && options.env.count("TERM") == 0)
    env.push_back("TERM=" + options.term);
  for (const auto& [name, value] : options.env) env.push_back(name + "=" + value);
  return env;
}

// The paths execvp would try for `name`, in its order.
std::vector<std::string> Candidates(const std::string& name, const ShellPtyOptions& options) {
  if (name.find('/') != std::string::npos) return {name};
  std::string path;
  if (auto it = options.env.find("PATH"); it != options.env.end()) {
    path = it->second;
  } else if (const char* p = std::getenv("PATH"); p != nullptr) {
    path = p;
  } else {
    path = "/bin:/usr/bin";
  }
  std::vector<std::string> candidates;
  size_t start = 0;
  for (;;) {
    size_t end = path.find(':', start);
    std::string dir = path.substr(start, end == std::string::npos ? end : end - start);
    candidates.push_back((dir.empty() ? "." : dir) + "/" + name);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return candidates;
}

std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Async-signal-safe: a fixed text for the errors exec can give.
const char* ExecFailure(int error) {
  switch (error) {
    case EACCES:
      return "permission denied";
    case ENOEXEC:
      return "not an executable file";
    case ENOTDIR:
      return "a part of the path is not a directory";
    case ELOOP:
      return "too many symbolic links";
    case ENAMETOOLONG:
      return "name too long";
    case E2BIG:
      return "argument list too long";
    case ENOMEM:
      return "out of memory";
    default:
      return "the system refused to run it";
  }
}

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(size_t(n));
  }
}

struct ShellPlan {
  std::vector<std::string> candidates;
  std::vector<char*> argv, envp;
  std::string notFound;   // the whole message when no candidate exists
  std::string cannotRun;  // the start of the message for any other failure
  int reportFd = -1;      // the pipe's write end: closed by a successful exec
};

// Runs in the forked process, on the terminal's slave side: only async-signal-safe calls.
[[noreturn]] void RunShell(const ShellPlan& plan) {
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);  // ignored signals survive exec otherwise
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    modes.c_iflag |= IUTF8;  // keys arrive as UTF-8; erase whole characters
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
  }
  if (plan.reportFd > STDERR_FILENO + 1) close_range(STDERR_FILENO + 1, plan.reportFd - 1, 0);
  close_range(plan.reportFd + 1, ~0U, 0);

  int error = ENOENT;
  for (const std::string& path : plan.candidates) {
    execve(path.c_str(), plan.argv.data(), plan.envp.data());
    // As execvp: a path that exists but may not be run is reported over later misses.
    if (errno == EACCES || (error == ENOENT && errno != ENOTDIR)) error = errno;
  }
  if (error == ENOENT) {
    WriteAll(plan.reportFd, plan.notFound);
    _exit(127);
  }
  WriteAll(plan.reportFd, plan.cannotRun);
  WriteAll(plan.reportFd, ExecFailure(error));
  _exit(126);
}

int DecodeStatus(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

}  // namespace

ShellPty::ShellPty(const ShellPtyOptions& options) {
  std::vector<std::string> argv = CommandLine(options);
  std::vector<std::string> env = ShellEnvironment(options);
  const std::string& name = argv[0];
  ShellPlan plan;
  plan.candidates = Candidates(name, options);
  plan.argv = PointersTo(argv);
  plan.envp = PointersTo(env);
  plan.notFound = name.find('/') == std::string::npos ? name + ": command not found"
                                                      : name + ": no such file or directory";
  plan.cannotRun = "cannot run " + name + ": ";
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0)
    throw PtyError(std::string("cannot make a pipe: ") + std::strerror(errno));
  plan.reportFd = report[1];

  winsize size{};
  size.ws_col = static_cast<unsigned short>(options.columns > 0 ? options.columns : kColumns);
  size.ws_row = static_cast<unsigned short>(options.rows > 0 ? options.rows : kRows);
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0) {
    master_ = -1;
    close(report[0]);
    close(report[1]);
    throw PtyError(std::string("cannot open a pseudo-terminal: ") + std::strerror(errno));
  }
  if (pid_ == 0) RunShell(plan);
  close(report[1]);
  reportFd_ = report[0];

  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  pidFd_ = int(syscall(SYS_pidfd_open, pid_, 0));
  if (!options.confirmLater) ConfirmStarted();
}

void ShellPty::ConfirmStarted() {
  if (reportFd_ < 0) return;
  // The pipe closes at a successful exec; a message on it means the command did not start.
  std::string failure;
  char buffer[256];
  for (ssize_t n; (n = read(reportFd_, buffer, sizeof buffer)) != 0;) {
    if (n > 0)
      failure.append(buffer, size_t(n));
    else if (errno != EINTR)
      break;
  }
  close(reportFd_);
  reportFd_ = -1;
  if (failure.empty()) return;
  int raw = 0;
  while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
  }
  const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 127;
  close(master_);
  master_ = -1;
  pid_ = -1;
  if (pidFd_ >= 0) close(pidFd_);
  pidFd_ = -1;
  throw CommandStartError(failure, status);
}

ShellPty::~ShellPty() {
  if (reportFd_ >= 0) close(reportFd_);
  if (master_ >= 0) close(master_);
  if (pid_ > 0 && !Exited()) {
    // The shell leads its own session, so its process group has its pid.
    if (kill(-pid_, SIGHUP) != 0) kill(pid_, SIGHUP);
    kill(-pid_, SIGCONT);
    if (!WaitForExit(kHangupGraceMs)) {
      if (kill(-pid_, SIGKILL) != 0) kill(pid_, SIGKILL);
      int raw;
      while (waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
      }
    }
  }
  if (pidFd_ >= 0) close(pidFd_);
}

ssize_t ShellPty::Read(char* buffer, size_t size) {
  if (size == 0) return 0;
  for (;;) {
    ssize_t n = read(master_, buffer, size);
    if (n > 0) return n;
    if (n == 0) {
      errno = EIO;
      return -1;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    return -1;  // EIO: no process has the terminal open any more
  }
}

void ShellPty::Write(std::string_view bytes) {
  pending_.append(bytes);
  Flush();
}

void ShellPty::Flush() {
  size_t sent = 0;
  while (sent < pending_.size()) {
    ssize_t n = write(master_, pending_.data() + sent, pending_.size() - sent);
    if (n > 0) {
      sent += size_t(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      sent = pending_.size();  // the terminal is gone: nobody will read the rest
    }
  }
  pending_.erase(0, sent);
}

std::optional<int> ShellPty::Exited() {
  if (status_ || pid_ <= 0) return status_;
  int raw = 0;
  pid_t reaped;
  do {
    reaped = waitpid(pid_, &raw, WNOHANG);
  } while (reaped < 0 && errno == EINTR);
  if (reaped == pid_) {
    status_ = DecodeStatus(raw);
  } else if (reaped < 0) {
    status_ = -1;  // reaped elsewhere (SIGCHLD ignored): ended, status unknown
  }
  if (status_ && pidFd_ >= 0) {
    close(pidFd_);
    pidFd_ = -1;
  }
  return status_;
}

std::optional<int> ShellPty::WaitForExit(int timeoutMs) {
  if (auto status = Exited()) return status;
  if (pidFd_ >= 0) {
    // The process fd turns readable once the shell is a zombie; the reap below then succeeds.
    pollfd ended{pidFd_, POLLIN, 0};
    poll(&ended, 1, timeoutMs);
    return Exited();
  }
  // Kernels without process fds: look again every 10 ms.
  for (int waitedMs = 0; waitedMs < timeoutMs; waitedMs += 10) {
    poll(nullptr, 0, 10);
    if (auto status = Exited()) return status;
  }
  return Exited();
}

}  // namespace host
