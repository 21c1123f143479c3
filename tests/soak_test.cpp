// A soak in virtual time: long random play through the menu and every game, with hides and
// resumes, checked as the game-key fuzz target checks each visit. Under the sanitizers (the
// sanitized test run) any memory error, leak or undefined behaviour fails it as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "fuzz/game_keys_check.h"

namespace kestrilo::fuzzing {
namespace {

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

// Virtual minutes to play; KESTRILO_SOAK_MINUTES asks for a longer soak.
int SoakMinutes() {
  const char* wanted = std::getenv("KESTRILO_SOAK_MINUTES");
  return wanted && std::atoi(wanted) > 0 ? std::atoi(wanted) : 180;
}

TEST(Soak, HoursOfRandomPlayKeepEveryInvariantAndTheirMemory) {
  std::mt19937 random(20261220);
  const int64_t wantedNs = int64_t(SoakMinutes()) * 60 * 1000 * pc::kMs;
  int64_t playedNs = 0;
  long settledKb = 0;
  int visits = 0;
  for (int run = 0; playedNs < wantedNs; ++run) {
    // A stream: the adapter, the cursor, then keys each with its pause. The menu keys come
    // often enough that every game is reached many times.
    std::vector<uint8_t> input(3 + GameKeysRun::kMaxSteps);
    for (auto& b : input) b = uint8_t(random());
    GameKeysRun play(input.data(), input.size());
    const std::string broken = play.Run();
    ASSERT_EQ(broken, "") << "run " << run;
    playedNs += play.VirtualNs();
    visits += play.visits();
    if (run == 3) settledKb = ResidentKb();
  }
  EXPECT_GT(visits, SoakMinutes()) << "the popup is hidden and shown again many times";
  const long growthKb = settledKb > 0 ? ResidentKb() - settledKb : 0;
#ifndef __SANITIZE_ADDRESS__  // the sanitizer holds freed memory back on purpose
  EXPECT_LT(growthKb, 8 * 1024) << "memory grows with play";
#else
  (void)growthKb;
#endif
}

}  // namespace
}  // namespace kestrilo::fuzzing
