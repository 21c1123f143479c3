#include "host/control_socket.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <future>

namespace host {
namespace {

class ControlSocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/kestrilo-socket-test-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    base_ = dir;
    std::string error;
    ASSERT_TRUE(server_.Listen(error, base_)) << error;
  }
  void TearDown() override { std::filesystem::remove_all(base_); }

  // Runs the server side until `done` is ready, answering every request with `answer`.
  template <typename T>
  T Serve(std::future<T> done, const std::string& answer,
          std::vector<std::string>* seen = nullptr) {
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      server_.Service(ControlClockMs());
      while (auto request = server_.TakeRequest()) {
        if (seen) seen->push_back(request->arguments);
        server_.Answer(request->id, answer);
      }
    }
    return done.get();
  }
  // A connection to the server that has sent nothing yet.
  int Connect() {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, server_.path().c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    return fd;
  }
  // Sends raw bytes as a client would and returns what comes back.
  std::string Raw(const std::string& bytes, bool closeEarly = false) {
    const int fd = Connect();
    auto reply = std::async(std::launch::async, [&] {
      EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
      if (closeEarly) shutdown(fd, SHUT_WR);
      std::string got;
      char buffer[256];
      for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) got.append(buffer, size_t(n));
      close(fd);
      return got;
    });
    return Serve(std::move(reply), "answered\n");
  }

  std::string base_;
  ControlServer server_;
};

TEST_F(ControlSocketTest, TheSocketIsPrivateAndARequestGetsItsAnswer) {
  struct stat st {};
  ASSERT_EQ(stat(server_.path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(std::filesystem::path(server_.path()).parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::vector<std::string> seen;
  auto client = std::async(std::launch::async, [&] {
    std::string out, err;
    const int code = RunClient(server_.path(), "stop now", out, err);
    return std::make_tuple(code, out, err);
  });
  const auto [code, out, err] = Serve(std::move(client), "KESTRILO has been removed.\n", &seen);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(out, "KESTRILO has been removed.\n");
  EXPECT_EQ(err, "");
  EXPECT_EQ(seen, std::vector<std::string>{"stop now"});
}

TEST_F(ControlSocketTest, MalformedAndOversizedRequestsAreRefused) {
  EXPECT_NE(Raw(std::string(kMaxRequestBytes + 10, 'x')).find("refused"), std::string::npos);
  EXPECT_NE(Raw("two\nlines\n").find("refused"), std::string::npos);
  EXPECT_NE(Raw(std::string("nul\0here\n", 9)).find("refused"), std::string::npos);
  EXPECT_NE(Raw("no newline", true).find("refused"), std::string::npos);
  EXPECT_EQ(Raw("fine\n"), "0answered\n") << "the server keeps serving";
}

TEST_F(ControlSocketTest, ARefusedRequestGivesTheMessageAndExitCodeOne) {
  auto client = std::async(std::launch::async, [&] {
    std::string out, err;
    const int code = RunClient(server_.path(), "stop", out, err);
    return std::make_tuple(code, out, err);
  });
  for (;;) {
    server_.Service(ControlClockMs());
    if (auto request = server_.TakeRequest()) {
      server_.Answer(request->id, std::string(kBusyMessage) + "\n", false);
      break;
    }
  }
  const auto [code, out, err] = client.get();
  EXPECT_EQ(code, 1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "KESTRILO is busy: hide the popup and try again.\n");
}

// Reads what the server sent on fd without waiting; "<open>" while the connection stays open.
std::string Drain(int fd) {
  std::string got;
  char buffer[256];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return got + "<open>";
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, size_t(n));
  }
}

TEST_F(ControlSocketTest, SilentConnectionsAreClosedAndNeverKeepARequestOut) {
  // The server's clock is given: a connection silent for the whole timeout goes.
  const int silent = Connect();
  server_.Service(1000);
  ASSERT_EQ(server_.DeadlineMs(), 1000 + kRequestTimeoutMs);
  server_.Service(1000 + kRequestTimeoutMs - 1);
  EXPECT_EQ(Drain(silent), "<open>");
  server_.Service(1000 + kRequestTimeoutMs);
  EXPECT_NE(Drain(silent).find("refused"), std::string::npos);
  EXPECT_EQ(server_.DeadlineMs(), std::nullopt);
  close(silent);

  // All places taken by silent connections: a real request still gets in and is answered.
  std::vector<int> fds;
  const int64_t now = ControlClockMs();
  for (size_t i = 0; i < kMaxConnections; ++i) {
    fds.push_back(Connect());
    server_.Service(now + int64_t(i) - int64_t(kMaxConnections));
  }
  EXPECT_EQ(Raw("kestrilo\n"), "0answered\n");
  EXPECT_NE(Drain(fds[0]).find("too many"), std::string::npos) << "the oldest silent one made room";
  EXPECT_EQ(Drain(fds[1]), "<open>");
  for (int fd : fds) close(fd);
}

// A host of our own at a socket in a private directory: it accepts one connection and runs
// `behave` on it.
template <typename F>
std::string FakeHost(const std::string& dir, F behave, int deadlineMs, std::string& err) {
  const std::string path = dir + "/fake.sock";
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  EXPECT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(listen(listener, 1), 0);
  auto host = std::async(std::launch::async, [&] {
    const int fd = accept(listener, nullptr, nullptr);
    behave(fd);
    close(fd);
  });
  std::string out;
  RunClient(path, "", out, err, deadlineMs);
  shutdown(listener, SHUT_RDWR);
  host.get();
  close(listener);
  unlink(path.c_str());
  return out;
}

TEST_F(ControlSocketTest, TheClientBoundsTheAnswersSizeAndTime) {
  const std::string dir = std::filesystem::path(server_.path()).parent_path();
  std::string err;
  // An answer that never ends: the client stops at its limit instead of holding it all.
  const std::string out = FakeHost(
      dir,
      [](int fd) {
        const std::string chunk(16384, 'x');
        for (int i = 0; i < 64; ++i) {
          // The client hangs up at its limit: no SIGPIPE for this process then.
          if (send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) break;
        }
      },
      kAnswerDeadlineMs, err);
  EXPECT_EQ(out, "");
  EXPECT_NE(err.find("longer than 64 KB"), std::string::npos) << err;
  // A host that takes the request and says nothing: the deadline ends the wait.
  err.clear();
  FakeHost(
      dir,
      [](int fd) {
        char buffer[64];
        EXPECT_GT(read(fd, buffer, sizeof buffer), 0);
        pollfd p{fd, POLLRDHUP, 0};
        poll(&p, 1, 5000);  // until the client hangs up
      },
      100, err);
  EXPECT_NE(err.find("did not answer in time"), std::string::npos) << err;
}

TEST(ControlSocketPlaceTest, AFreshPrivateDirectoryRemovedAtTheEnd) {
  char base[] = "/tmp/kestrilo-place-test-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  const std::string runtime = std::string(base) + "/runtime", open = std::string(base) + "/open",
                    group = std::string(base) + "/group", tmp = std::string(base) + "/tmp";
  for (const auto& [dir, mode] :
       {std::pair{runtime, 0700}, {open, 0777}, {group, 0750}, {tmp, 0777}}) {
    ASSERT_EQ(mkdir(dir.c_str(), mode_t(mode)), 0);
    chmod(dir.c_str(), mode_t(mode));
  }
  // Where another user made the old fixed name first, nothing changes.
  ASSERT_EQ(mkdir((tmp + "/kestrilo-" + std::to_string(getuid())).c_str(), 0777), 0);
  const struct {
    std::string runtimeDir, expectedBase;
  } cases[] = {{runtime, runtime}, {open, tmp}, {group, tmp}, {"", tmp}, {"relative", tmp}};
  for (const auto& c : cases) {
    setenv("XDG_RUNTIME_DIR", c.runtimeDir.c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    std::string dir;
    {
      ControlServer server;
      std::string error;
      ASSERT_TRUE(server.Listen(error)) << error;
      dir = std::filesystem::path(server.path()).parent_path();
      EXPECT_EQ(std::filesystem::path(dir).parent_path(), c.expectedBase) << c.runtimeDir;
      struct stat st {};
      ASSERT_EQ(stat(dir.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0700u);
      EXPECT_EQ(st.st_uid, getuid());
    }
    EXPECT_FALSE(std::filesystem::exists(dir)) << "removed with the server";
  }
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("TMPDIR");
  std::filesystem::remove_all(base);
}

TEST_F(ControlSocketTest, StaleAndForeignSocketsAreRefusedByTheClient) {
  std::string out, err;
  EXPECT_EQ(RunClient(base_ + "/missing.sock", "", out, err), 1);
  EXPECT_NE(err.find("refusing"), std::string::npos) << err;
  // A socket file nobody listens on any more.
  const std::string stale = std::filesystem::path(server_.path()).parent_path() / "stale.sock";
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, stale.c_str(), sizeof addr.sun_path - 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);
  err.clear();
  EXPECT_EQ(RunClient(stale, "", out, err), 1);
  EXPECT_NE(err.find("does not answer"), std::string::npos) << err;
  // A directory that the user's group or others may open or search is not trusted.
  const std::string open = base_ + "/open";
  std::filesystem::create_directory(open);
  for (const mode_t mode : {0777, 0750, 0710, 0705, 0701}) {
    SCOPED_TRACE(mode);
    chmod(open.c_str(), mode);
    err.clear();
    EXPECT_EQ(RunClient(open + "/x.sock", "", out, err), 1);
    EXPECT_NE(err.find("not a private directory"), std::string::npos) << err;
  }
}

TEST_F(ControlSocketTest, AnotherUsersConnectionIsRefused) {
  if (geteuid() != 0 || access("/usr/bin/setpriv", X_OK) != 0 ||
      access("/usr/bin/perl", X_OK) != 0) {
    GTEST_SKIP() << "needs root and setpriv to connect as another user";
  }
  // The other user may pass through the directory for this test only; the peer check must
  // still refuse it.
  chmod(base_.c_str(), 0755);
  const std::string dir = std::filesystem::path(server_.path()).parent_path();
  chmod(dir.c_str(), 0711);
  chmod(server_.path().c_str(), 0666);
  auto client = std::async(std::launch::async, [&] {
    // A plain client as the user nobody: it connects and sends a request.
    const std::string command =
        "setpriv --reuid=nobody --regid=nogroup --clear-groups perl -MIO::Socket::UNIX -e "
        "'my $s = IO::Socket::UNIX->new(Peer => $ARGV[0]) or die \"connect: $!\\n\"; "
        "print $s \"stop\\n\"; print while <$s>;' " +
        server_.path() + " 2>&1";
    std::string got;
    FILE* p = popen(command.c_str(), "r");
    char buffer[512];
    for (size_t n; p && (n = fread(buffer, 1, sizeof buffer, p)) > 0;) got.append(buffer, n);
    if (p) pclose(p);
    return got;
  });
  std::vector<std::string> seen;
  const std::string got = Serve(std::move(client), "should not be sent\n", &seen);
  EXPECT_NE(got.find("another user"), std::string::npos) << "client said: " << got;
  EXPECT_TRUE(seen.empty());
  chmod(dir.c_str(), 0700);
}

}  // namespace
}  // namespace host
