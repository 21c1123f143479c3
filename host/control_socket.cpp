/*
 * Carries one-line requests from a client process to the host over a Unix domain socket and brings
 * back a status byte with text. On the host, Listen comes first; its caller then waits on Fds
 * until DeadlineMs and runs Service, which gathers bytes in connections_ and marks whole lines
 * complete. TakeRequest hands a complete one out with its descriptor, and Answer writes the reply
 * there and closes it. RunClient is the other end: it checks the path and the peer, sends its line
 * and reads until the host closes.
 */
#include "host/control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

// lstat does not follow a symbolic link, so a link to a good directory fails S_ISDIR. One
// permission bit for group or others is enough to refuse: 0750 & 0077 leaves 0050, while 0700
// leaves 0.
bool SafeDirectory(const std::string& dir, std::string& error) {
  struct stat st {};
  if (lstat(dir.c_str(), &st) != 0) {
    error = "cannot look at " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 0077) != 0) {
    error = dir + " is not a private directory of this user";
    return false;
  }
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  // The terminating null must fit too, so a path exactly as long as sun_path is refused rather
  // than cut short.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

// The kernel supplies these credentials, not the peer's own messages. On failure the result is
// uid_t(-1), which differs from the user ids it is compared with.
uid_t PeerUid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return uid_t(-1);
  return cred.uid;
}

// The folder the socket's own directory goes in: the user's runtime directory when it is safe.
std::string BaseDirectory() {
  std::string unused;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/' && SafeDirectory(runtime, unused)) return runtime;
  const char* tmp = std::getenv("TMPDIR");
  // TMPDIR need not be private, because Listen makes its own 0700 directory inside it.
  if (tmp && *tmp == '/') return tmp;
  return "/tmp";
}

// Continues after partial writes. On a non-blocking descriptor with a full buffer it waits up to a
// second for room, then gives up; callers are not told that the text was cut off.
void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 1000) <= 0) return;
      continue;
    }
    if (n <= 0) return;
    done += size_t(n);
  }
}

}  // namespace

int64_t ControlClockMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

ControlServer::~ControlServer() {
  for (auto& c : connections_) close(c.fd);
  if (listenFd_ >= 0) close(listenFd_);
  // The socket goes first, since rmdir removes only an empty directory.
  if (!path_.empty()) unlink(path_.c_str());
  if (!dir_.empty()) rmdir(dir_.c_str());
}

bool ControlServer::Listen(std::string& error, const std::string& baseDir) {
  allowedUid = getuid();
  // A directory of a fresh random name, made by mkdtemp with mode 0700: nobody can have made
  // it first or look into it.
  const std::string base = baseDir.empty() ? BaseDirectory() : baseDir;
  std::string pattern = base + "/kestrilo-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    error =
        "cannot make a directory for the control socket in " + base + ": " + std::strerror(errno);
    return false;
  }
  dir_ = pattern;
  const std::string path = dir_ + "/socket";
  sockaddr_un addr;
  if (!FillAddress(path, addr)) {
    error = "socket path too long: " + path;
    return false;
  }
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return false;
  }
  // bind creates the socket file with 0777 less the umask: 0777 & ~0177 is 0600, so it is never
  // open to others, even before the chmod. The umask belongs to the whole process and is put back
  // at once.
  const mode_t old = umask(0177);
  const int bound = bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old);
  if (bound == 0) path_ = path;  // from here on the destructor removes it
  if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(listenFd_, 8) != 0) {
    error = "cannot listen on " + path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::vector<int> ControlServer::Fds() const {
  std::vector<int> fds;
  if (listenFd_ >= 0) fds.push_back(listenFd_);
  for (const auto& c : connections_) {
    // A complete connection is not read again, so watching it would wake the caller repeatedly if
    // its client sent more or hung up.
    if (!c.complete) fds.push_back(c.fd);
  }
  return fds;
}

// The earliest end among unfinished connections: opened at 5000 and 5600, they give 7000. Empty
// when none is waiting for its line.
std::optional<int64_t> ControlServer::DeadlineMs() const {
  std::optional<int64_t> deadline;
  for (const auto& c : connections_) {
    if (c.complete) continue;
    const int64_t end = c.openedMs + kRequestTimeoutMs;
    if (!deadline || end < *deadline) deadline = end;
  }
  return deadline;
}

void ControlServer::Close(Connection& c) {
  close(c.fd);
  // Marks the entry for removal at the end of Service; erasing it here would upset the loop that
  // is walking the list.
  c.fd = -1;
}

void ControlServer::Refuse(Connection& c, const std::string& why) {
  WriteAll(c.fd, "1kestrilo: request refused: " + why + "\n");
  Close(c);
}

// nowMs must come from the same clock as the times compared with DeadlineMs. New connections are
// accepted before reading, so a request already sent can complete in the same call.
void ControlServer::Service(int64_t nowMs) {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    Connection c{fd, nowMs, {}};
    if (PeerUid(fd) != allowedUid) {
      Refuse(c, "another user's connection");
      continue;
    }
    if (connections_.size() >= kMaxConnections) {
      // Connections that say nothing must not keep a real request out.
      auto oldest = connections_.end();
      for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        // Complete requests are never pushed out; if all places hold those, the newcomer is
        // refused instead.
        if (!it->complete && (oldest == connections_.end() || it->openedMs < oldest->openedMs))
          oldest = it;
      }
      if (oldest == connections_.end()) {
        Refuse(c, "too many requests at once");
        continue;
      }
      Refuse(*oldest, "too many requests at once");
      connections_.erase(oldest);
    }
    connections_.push_back(std::move(c));
  }
  for (auto& c : connections_) {
    if (c.complete || c.fd < 0) continue;
    char buffer[1024];
    for (;;) {
      const ssize_t n = read(c.fd, buffer, sizeof buffer);
      if (n > 0) {
        c.received.append(buffer, size_t(n));
        // The newline counts towards the limit: 4095 bytes of arguments plus the newline make 4096
        // and pass.
        if (c.received.size() > kMaxRequestBytes) {
          Refuse(c, "longer than " + std::to_string(kMaxRequestBytes) + " bytes");
          break;
        }
        const size_t newline = c.received.find('\n');
        if (newline != std::string::npos) {
          // The newline must be the last byte received: in "a\nb" it is at 1, and 2 is not the
          // size 3, so the request is refused.
          if (newline + 1 != c.received.size() || c.received.find('\0') != std::string::npos) {
            Refuse(c, "not one line of text");
          } else {
            c.received.pop_back();
            c.complete = true;
          }
          break;
        }
        continue;
      }
      if (n == 0) Refuse(c, "the request ended before its line did");
      break;  // EAGAIN: more later
    }
    // Checked after reading, so a line that has arrived by now still counts even when late. With
    // >=, a call made exactly at DeadlineMs closes the connection instead of leaving a deadline
    // already reached.
    if (c.fd >= 0 && !c.complete && nowMs - c.openedMs >= kRequestTimeoutMs)
      Refuse(c, "no request line within " + std::to_string(kRequestTimeoutMs / 1000) + " s");
  }
  std::erase_if(connections_, [](const Connection& c) { return c.fd < 0; });
}

std::optional<ControlServer::Request> ControlServer::TakeRequest() {
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (it->complete) {
      // The id is the descriptor itself. It now belongs to the caller, and neither the timeout nor
      // the destructor will close it.
      Request request{it->fd, std::move(it->received)};
      // Taken: the connection waits for its answer outside the list.
      connections_.erase(it);
      return request;
    }
  }
  return std::nullopt;
}

// Call once for each taken request: after the close, the same number may stand for another
// descriptor.
void ControlServer::Answer(int id, const std::string& text, bool carriedOut) {
  WriteAll(id, (carriedOut ? "0" : "1") + text);
  close(id);
}

// The directory, the socket file and the peer's user are all checked before the arguments are
// sent, so a foreign host never sees them.
int RunClient(const std::string& path, const std::string& arguments, std::string& out,
              std::string& err, int deadlineMs) {
  const std::string dir = path.substr(0, path.rfind('/'));
  std::string why;
  struct stat st {};
  if (!SafeDirectory(dir, why)) {
    err = "kestrilo: refusing the host socket " + path + ": " + why + "\n";
    return 1;
  }
  if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
    err = "kestrilo: refusing " + path + ": not a socket of this user\n";
    return 1;
  }
  sockaddr_un addr;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0 || !FillAddress(path, addr) ||
      connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    err = "kestrilo: the KESTRILO host at " + path + " does not answer (a stale socket?)\n";
    if (fd >= 0) close(fd);
    return 1;
  }
  if (PeerUid(fd) != getuid()) {
    err = "kestrilo: refusing " + path + ": the host runs as another user\n";
    close(fd);
    return 1;
  }
  WriteAll(fd, arguments + "\n");
  // One deadline for the whole answer, not for each read: with 10000 ms allowed and 4000 gone, the
  // next poll waits at most 6000.
  const int64_t endMs = ControlClockMs() + deadlineMs;
  std::string answer;
  char buffer[4096];
  for (;;) {
    const int64_t leftMs = endMs - ControlClockMs();
    pollfd p{fd, POLLIN, 0};
    const int ready = leftMs > 0 ? poll(&p, 1, int(leftMs)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      err = "kestrilo: the KESTRILO host did not answer in time\n";
      close(fd);
      return 1;
    }
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    // The host closing the connection marks the end of the answer; there is no length field.
    if (n <= 0) break;
    answer.append(buffer, size_t(n));
    // The extra byte is the status, so the text itself may be 65536 bytes long.
    if (answer.size() > kMaxAnswerBytes + 1) {
      err = "kestrilo: the KESTRILO host's answer is longer than " +
            std::to_string(kMaxAnswerBytes / 1024) + " KB\n";
      close(fd);
      return 1;
    }
  }
  close(fd);
  if (answer.empty() || (answer[0] != '0' && answer[0] != '1')) {
    err = "kestrilo: the KESTRILO host at " + path + " gave no answer\n";
    return 1;
  }
  (answer[0] == '0' ? out : err) = answer.substr(1);
  return answer[0] == '0' ? 0 : 1;
}

}  // namespace host
