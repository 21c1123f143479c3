#include "host/control_socket.h"

#include <gtest/gtest.h>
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
      server_.Service();
      while (auto request = server_.TakeRequest()) {
        if (seen) seen->push_back(request->arguments);
        server_.Answer(request->id, answer);
      }
    }
    return done.get();
  }
  // Sends raw bytes as a client would and returns what comes back.
  std::string Raw(const std::string& bytes, bool closeEarly = false) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, server_.path().c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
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
  EXPECT_EQ(Raw("fine\n"), "answered\n") << "the server keeps serving";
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
  // A directory others may open is not trusted.
  const std::string open = base_ + "/open";
  std::filesystem::create_directory(open);
  chmod(open.c_str(), 0777);
  err.clear();
  EXPECT_EQ(RunClient(open + "/x.sock", "", out, err), 1);
  EXPECT_NE(err.find("not a private directory"), std::string::npos) << err;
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
