// Replays every input kept in fuzz/regressions/<target>/, and the seeds in fuzz/seeds/<target>/,
// through the checks of that fuzz target.
// Each input runs in a child process with a limit on its processor time, so that an input that
// crashes or never ends fails its own case instead of taking the test binary with it.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/game_keys_check.h"
#include "fuzz/key_decoder_check.h"
#include "fuzz/pcscript_check.h"
#include "fuzz/shell_screen_check.h"

namespace kestrilo::fuzzing {
namespace {

namespace fs = std::filesystem;

// Processor seconds one input may take; a kept input that ends at all takes well under one.
constexpr rlim_t kCpuSecondsPerInput = 10;

struct Target {
  const char* name;
  std::string (*check)(const uint8_t* data, size_t size);
};

constexpr Target kTargets[] = {
    {"key_decoder", CheckKeyDecoder},
    {"shell_screen", CheckShellScreen},
    {"pcscript", CheckPcscript},
    {"game_keys", CheckGameKeys},
};

void PrintTo(const Target& target, std::ostream* out) {
  *out << target.name;
}

fs::path FuzzDir() {
  return fs::path(__FILE__).parent_path().parent_path() / "fuzz";
}

std::vector<fs::path> KeptInputs(const Target& target) {
  std::vector<fs::path> files;
  for (const char* kind : {"regressions", "seeds"}) {
    const fs::path dir = FuzzDir() / kind / target.name;
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Runs the check in a child process; returns what it found, or how the child ended.
std::string CheckInChild(const Target& target, const std::string& input) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return "cannot make a pipe";
  const pid_t child = fork();
  if (child < 0) return "cannot fork";
  if (child == 0) {
    close(pipeFds[0]);
    const rlimit limit{kCpuSecondsPerInput, kCpuSecondsPerInput + 5};
    setrlimit(RLIMIT_CPU, &limit);
    const std::string broken =
        target.check(reinterpret_cast<const uint8_t*>(input.data()), input.size());
    size_t written = 0;
    while (written < broken.size()) {
      const ssize_t n = write(pipeFds[1], broken.data() + written, broken.size() - written);
      if (n <= 0) break;
      written += size_t(n);
    }
    _exit(0);
  }
  close(pipeFds[1]);
  std::string broken;
  char buffer[512];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    broken.append(buffer, size_t(n));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) {
    const int signal = WTERMSIG(status);
    return signal == SIGXCPU
               ? "still running after " + std::to_string(kCpuSecondsPerInput) + " processor seconds"
               : "ended by signal " + std::to_string(signal) + " " + broken;
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return "exited with " + std::to_string(WEXITSTATUS(status)) + " " + broken;
  }
  return broken;
}

class FuzzRegressionTest : public ::testing::TestWithParam<Target> {};

TEST_P(FuzzRegressionTest, EveryKeptInputPassesTheChecks) {
  const std::vector<fs::path> files = KeptInputs(GetParam());
  ASSERT_FALSE(files.empty()) << "no inputs under " << FuzzDir();
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    const std::string input{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(CheckInChild(GetParam(), input), "") << file;
  }
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzRegressionTest, ::testing::ValuesIn(kTargets),
                         [](const ::testing::TestParamInfo<Target>& target) {
                           return std::string(target.param.name);
                         });

}  // namespace
}  // namespace kestrilo::fuzzing
