// How much faster than real time the machine runs in virtual time while the popup's menu waits
// for a key: the menu polls the keyboard status, and the machine jumps from tick to tick.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "platform/key_sender.h"
#include "platform/machine.h"
#include "platform/timeline.h"
#include "shell/shell.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int64_t kSecondNs = 1000000000;

// One popup visit per iteration: the menu opens and ESC arrives range(0) virtual seconds later.
void BM_MenuWaitingForAKey(benchmark::State& state) {
  const int64_t virtualSeconds = state.range(0);
  pc::Timeline timeline;
  auto machine = std::make_unique<pc::Machine>();
  machine->SetEventSource(&timeline);
  kestrilo::Toolkit tk(*machine);
  kestrilo::ShellState shell;
  const kestrilo::GameTable games;
  const auto esc = pc::TapBytes(*pc::ParseChord("esc"));

  int64_t virtualNs = 0;
  std::chrono::steady_clock::duration wall{};
  for (auto _ : state) {
    const int64_t start = machine->NowNs();
    timeline.At(start + virtualSeconds * kSecondNs, [&] { pc::Send(*machine, esc); });
    const auto wallStart = std::chrono::steady_clock::now();
    kestrilo::RunPopup(tk, shell, games);
    wall += std::chrono::steady_clock::now() - wallStart;
    virtualNs += machine->NowNs() - start;
  }
  const double wallSeconds = std::chrono::duration<double>(wall).count();
  state.counters["virtual_s_per_wall_s"] = double(virtualNs) / kSecondNs / wallSeconds;
  state.counters["virtual_s"] = double(virtualNs) / kSecondNs;
}
BENCHMARK(BM_MenuWaitingForAKey)->Arg(10)->Arg(60)->Arg(600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
