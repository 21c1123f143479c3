// The local socket through which a `kestrilo` started inside the host's shell reaches the host:
// a fresh directory only the user can open, a socket only the user can use, and the peer's user
// id checked on every connection. A request is one line (the command line's arguments); the
// answer is one status byte ('0' carried out, '1' refused) and the text to print, and then the
// connection closes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

inline constexpr const char* kSocketVariable = "KESTRILO_SOCKET";
inline constexpr size_t kMaxRequestBytes = 4096;
// A connection whose request line is not complete by then is closed.
inline constexpr int64_t kRequestTimeoutMs = 2000;
inline constexpr size_t kMaxConnections = 16;
// The client's limits on the answer.
inline constexpr size_t kMaxAnswerBytes = 64 * 1024;
inline constexpr int kAnswerDeadlineMs = 10000;
inline constexpr const char* kBusyMessage = "KESTRILO is busy: hide the popup and try again.";

// A monotonic clock in milliseconds, for the server's timeouts.
int64_t ControlClockMs();

class ControlServer {
 public:
  ControlServer() = default;
  // Closes every connection and removes the socket and its directory.
  ~ControlServer();
  ControlServer(const ControlServer&) = delete;
  ControlServer& operator=(const ControlServer&) = delete;

  // Makes a fresh private directory under baseDir (by default XDG_RUNTIME_DIR when that is a
  // private directory of this user, else TMPDIR or /tmp) and the socket in it; false with a
  // message when that fails.
  bool Listen(std::string& error, const std::string& baseDir = "");
  const std::string& path() const { return path_; }
  // The descriptors to watch for reading.
  std::vector<int> Fds() const;
  // When Service must run again even if no descriptor becomes readable, if ever.
  std::optional<int64_t> DeadlineMs() const;
  // Accepts and reads what is there; refused, broken and timed-out requests are answered and
  // closed. When all places are taken, the oldest connection still waiting for its line goes.
  void Service(int64_t nowMs);

  struct Request {
    int id;
    std::string arguments;
  };
  std::optional<Request> TakeRequest();
  // Sends the answer to a taken request and closes its connection.
  void Answer(int id, const std::string& text, bool carriedOut = true);

  uid_t allowedUid = 0;  // set by Listen to our own user

 private:
  struct Connection {
    int fd;
    int64_t openedMs;
    std::string received;
    bool complete = false;
  };
  void Refuse(Connection& c, const std::string& why);
  void Close(Connection& c);

  int listenFd_ = -1;
  std::string dir_, path_;
  std::vector<Connection> connections_;
};

// The client side: sends the arguments to the host at path and gives its answer: 0 with the text
// on out, or 1 with a message on err when the host refused, the socket is stale, foreign or
// unsafe, or the answer is too long or too late.
int RunClient(const std::string& path, const std::string& arguments, std::string& out,
              std::string& err, int deadlineMs = kAnswerDeadlineMs);

}  // namespace host
