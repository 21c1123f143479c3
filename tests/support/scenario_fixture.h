// Scenario tests through the front door: a modelled PC in virtual time with DOS, a foreground
// program at the prompt, KESTRILO (and the KEYHOOK test program) ready to be started from it,
// and keys sent as scan codes.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/foreground.h"
#include "platform/key_hook_program.h"
#include "platform/key_sender.h"
#include "platform/machine.h"
#include "platform/timeline.h"
#include "resident/resident.h"

namespace kestrilo::testing {

class ScenarioFixture : public ::testing::Test {
 protected:
  ScenarioFixture() { Boot({}); }

  void Boot(pc::MachineConfig config) {
    foreground.reset();
    timeline = pc::Timeline();  // events of an earlier machine do not carry over
    pc = std::make_unique<pc::Machine>(config);
    pc->SetEventSource(&timeline);
    RegisterKestrilo(pc->dos());
    pc::RegisterKeyHook(pc->dos());
    foreground = std::make_unique<pc::Foreground>(*pc);
  }

  // Starts a program from the prompt; returns its output lines.
  std::vector<std::string> Run(const std::string& program, const std::string& args = "",
                               int* exitCode = nullptr) {
    std::string text;
    const int code = pc->dos().Exec(program, args.empty() ? "" : " " + args,
                                    [&](std::string_view t) { text += t; });
    if (exitCode) *exitCode = code;
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
      if (c == '\r') continue;
      if (c == '\n') {
        lines.push_back(line);
        line.clear();
      } else {
        line += c;
      }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
  }

  KestriloProgram* Resident() {
    auto copies = ResidentCopies(*pc);
    return copies.empty() ? nullptr : copies.back();
  }

  void TapIn(int64_t ms, const std::string& chord) {
    const auto parsed = pc::ParseChord(chord);
    ASSERT_TRUE(parsed) << chord;
    const auto bytes = pc::TapBytes(*parsed);
    timeline.At(pc->NowNs() + ms * pc::kMs, [this, bytes] { pc::Send(*pc, bytes); });
  }
  void SendIn(int64_t ms, std::vector<pc::u8> bytes) {
    timeline.At(pc->NowNs() + ms * pc::kMs, [this, bytes] { pc::Send(*pc, bytes); });
  }
  void AtMs(int64_t ms, std::function<void()> check) {
    timeline.At(pc->NowNs() + ms * pc::kMs, std::move(check));
  }
  void ForegroundMs(int64_t ms) { foreground->RunFor(ms * pc::kMs); }

  std::string Text(int column, int row, int length) const {
    std::string s;
    for (int i = 0; i < length; ++i) {
      s += char(pc->memory.Read8(pc->VideoSegment(), pc::u16(row * 160 + (column + i) * 2)));
    }
    return s;
  }
  bool MenuShown() const { return Text(10, 3, 8) == "KESTRILO"; }
  pc::FarPtr Vector(pc::u8 n) const { return pc::ReadVector(pc->memory, n); }

  pc::Timeline timeline;
  std::unique_ptr<pc::Machine> pc;
  std::unique_ptr<pc::Foreground> foreground;
};

}  // namespace kestrilo::testing
