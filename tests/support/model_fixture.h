// A modelled PC in virtual time for tests: a toolkit and shell state of one program copy, a
// timeline for keys and checks, and helpers to press keys at given times.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/foreground.h"
#include "platform/key_sender.h"
#include "platform/machine.h"
#include "platform/timeline.h"
#include "shell/shell.h"
#include "tests/support/shell_support.h"
#include "tests/support/text_support.h"
#include "toolkit/toolkit.h"

namespace kestrilo::testing {

class ModelFixture : public ::testing::Test {
 protected:
  explicit ModelFixture(pc::MachineConfig config = {}) { Boot(config); }

  void Boot(pc::MachineConfig config) {
    tk.reset();
    timeline = pc::Timeline();  // events of an earlier machine do not carry over
    pc = std::make_unique<pc::Machine>(config);
    pc->SetEventSource(&timeline);
    tk = std::make_unique<Toolkit>(*pc);
    const u8 mode = tk->VideoMode();
    tk->SetVideoSegment(mode == 7 ? 0xB000 : 0xB800);
    tk->adapterKind = tk->DetectAdapter();
  }

  // Virtual milliseconds since power on.
  int64_t NowMs() const { return pc->NowNs() / pc::kMs; }
  // Schedules a tap (press and release) of a key or chord at `ms` after now.
  void TapIn(int64_t ms, const std::string& chord) {
    auto parsed = pc::ParseChord(chord);
    ASSERT_TRUE(parsed) << chord;
    const auto bytes = pc::TapBytes(*parsed);
    timeline.At(pc->NowNs() + ms * pc::kMs, [this, bytes] { pc::Send(*pc, bytes); });
  }
  void PressIn(int64_t ms, const std::string& chord) {
    auto parsed = pc::ParseChord(chord);
    ASSERT_TRUE(parsed) << chord;
    const auto bytes = pc::PressBytes(*parsed);
    timeline.At(pc->NowNs() + ms * pc::kMs, [this, bytes] { pc::Send(*pc, bytes); });
  }
  void ReleaseIn(int64_t ms, const std::string& chord) {
    auto parsed = pc::ParseChord(chord);
    ASSERT_TRUE(parsed) << chord;
    const auto bytes = pc::ReleaseBytes(*parsed);
    timeline.At(pc->NowNs() + ms * pc::kMs, [this, bytes] { pc::Send(*pc, bytes); });
  }
  // Runs `check` at `ms` after now, wherever the program is at that moment.
  void AtMs(int64_t ms, std::function<void()> check) {
    timeline.At(pc->NowNs() + ms * pc::kMs, std::move(check));
  }
  // Lets virtual time pass with the foreground computing.
  void RunMs(int64_t ms) { pc->Compute(ms * pc::kMs); }

  // Page 0 of the current video segment as bytes (character, attribute).
  std::string Page() const {
    const u16 seg = pc->VideoSegment();
    return std::string(reinterpret_cast<const char*>(pc->memory.Raw(pc::FarPtr{seg, 0}.Linear())),
                       4000);
  }
  // The foreground program fills page 0 with a pattern in which neighbouring cells differ.
  void FillScreen() { pc::FillPatternScreen(*pc); }
  u8 Char(int column, int row) const {
    return pc->memory.Read8(pc->VideoSegment(), u16(row * 160 + column * 2));
  }
  u8 Attr(int column, int row) const {
    return pc->memory.Read8(pc->VideoSegment(), u16(row * 160 + column * 2 + 1));
  }
  std::string Text(int column, int row, int length) const {
    std::string s;
    for (int i = 0; i < length; ++i) s += char(Char(column + i, row));
    return s;
  }

  pc::Timeline timeline;
  std::unique_ptr<pc::Machine> pc;
  std::unique_ptr<Toolkit> tk;
  ShellState shell;
};

}  // namespace kestrilo::testing
