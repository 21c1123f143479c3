#include "host/control_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {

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
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

uid_t PeerUid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return uid_t(-1);
  return cred.uid;
}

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

ControlServer::~ControlServer() {
  for (auto& c : connections_) close(c.fd);
  if (listenFd_ >= 0) close(listenFd_);
  if (!path_.empty()) unlink(path_.c_str());
  if (!dir_.empty()) rmdir(dir_.c_str());  // fails harmlessly while other hosts use it
}

bool ControlServer::Listen(std::string& error, const std::string& baseDir) {
  allowedUid = getuid();
  std::string base = baseDir;
  if (base.empty()) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    base = runtime && *runtime ? runtime : "/tmp";
  }
  const std::string dir = base + "/kestrilo-" + std::to_string(getuid());
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    error = "cannot make " + dir + ": " + std::strerror(errno);
    return false;
  }
  if (!SafeDirectory(dir, error)) return false;
  dir_ = dir;
  const std::string path = dir + "/host-" + std::to_string(getpid()) + ".sock";
  sockaddr_un addr;
  if (!FillAddress(path, addr)) {
    error = "socket path too long: " + path;
    return false;
  }
  unlink(path.c_str());
  listenFd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0) {
    error = std::string("cannot make a socket: ") + std::strerror(errno);
    return false;
  }
  const mode_t old = umask(0177);
  const int bound = bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old);
  if (bound != 0 || chmod(path.c_str(), 0600) != 0 || listen(listenFd_, 8) != 0) {
    error = "cannot listen on " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  return true;
}

std::vector<int> ControlServer::Fds() const {
  std::vector<int> fds;
  if (listenFd_ >= 0) fds.push_back(listenFd_);
  for (const auto& c : connections_) {
    if (!c.complete) fds.push_back(c.fd);
  }
  return fds;
}

void ControlServer::Close(Connection& c) {
  close(c.fd);
  c.fd = -1;
}

void ControlServer::Refuse(Connection& c, const std::string& why) {
  WriteAll(c.fd, "kestrilo: request refused: " + why + "\n");
  Close(c);
}

void ControlServer::Service() {
  for (;;) {
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) break;
    Connection c{fd, {}};
    if (PeerUid(fd) != allowedUid) {
      Refuse(c, "another user's connection");
      continue;
    }
    if (connections_.size() >= 16) {
      Refuse(c, "too many requests at once");
      continue;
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
        if (c.received.size() > kMaxRequestBytes) {
          Refuse(c, "longer than " + std::to_string(kMaxRequestBytes) + " bytes");
          break;
        }
        const size_t newline = c.received.find('\n');
        if (newline != std::string::npos) {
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
  }
  std::erase_if(connections_, [](const Connection& c) { return c.fd < 0; });
}

std::optional<ControlServer::Request> ControlServer::TakeRequest() {
  for (auto& c : connections_) {
    if (c.complete && c.fd >= 0) {
      c.complete = false;
      c.fd = -c.fd - 2;  // taken: waits for its answer
      return Request{c.fd, c.received};
    }
  }
  return std::nullopt;
}

void ControlServer::Answer(int id, const std::string& text) {
  for (auto& c : connections_) {
    if (c.fd != id) continue;
    const int fd = -id - 2;
    WriteAll(fd, text);
    close(fd);
    c.fd = -1;
  }
  std::erase_if(connections_, [](const Connection& c) { return c.fd == -1; });
}

int RunClient(const std::string& path, const std::string& arguments, std::string& out,
              std::string& err) {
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
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 30000) <= 0) {
      err = "kestrilo: the KESTRILO host did not answer in time\n";
      close(fd);
      return 1;
    }
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, size_t(n));
  }
  close(fd);
  if (out.starts_with("kestrilo: request refused")) {
    err = out;
    out.clear();
    return 1;
  }
  return 0;
}

}  // namespace host
