// The local socket through which a `kestrilo` started inside the host's shell reaches the host:
// a directory only the user can open, a socket only the user can use, and the peer's user id
// checked on every connection. A request is one line (the command line's arguments); the answer
// is the output of the copy the host ran for it, and then the connection closes.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace host {

inline constexpr const char* kSocketVariable = "KESTRILO_SOCKET";
inline constexpr size_t kMaxRequestBytes = 4096;

class ControlServer {
 public:
  ControlServer() = default;
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Creates the directory and the socket; false with a message when that is not safe or fails.
  bool Listen(std::string& error, const std::string& baseDir = "");
  const std::string& path() const { return path_; }
  // The descriptors to watch for reading.
  std::vector<int> Fds() const;
  // Accepts and reads what is there; refused and broken requests are answered and closed.
  void Service();

  struct Request {
    int id;
    std::string arguments;
  };
  std::optional<Request> TakeRequest();
  void Answer(int id, const std::string& text);

  uid_t allowedUid = 0;  // set by Listen to our own user

 private:
  struct Connection {
    int fd;
    std::string received;
    bool complete = false;
  };
  void Refuse(Connection& c, const std::string& why);
  void Close(Connection& c);

  int listenFd_ = -1;
  std::string dir_, path_;
  std::vector<Connection> connections_;
};

// The client side: sends the arguments to the host at path and prints its answer. Returns the
// exit code: 0, or 1 with a message on err when the socket is stale, foreign or unsafe.
int RunClient(const std::string& path, const std::string& arguments, std::string& out,
              std::string& err);

}  // namespace host
