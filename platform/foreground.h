// The interrupted program: what the foreground is doing while a resident program waits for its
// moment. At the prompt it waits for keys through DOS, which makes the idle call; a computing
// program never calls DOS; a printing program is inside a DOS call at every tick.
#pragma once

#include <cstdint>
#include <string>

#include "platform/machine.h"

namespace pc {

// The foreground program fills page 0 of the current mode with a pattern in which neighbouring
// cells differ in character and attribute: whatever a popup changes and fails to put back shows.
void FillPatternScreen(Machine& machine);

enum class ForegroundActivity { kPrompt, kCompute, kBusyInDos };

class Foreground {
 public:
  explicit Foreground(Machine& machine) : m_(machine) {}
  ForegroundActivity activity = ForegroundActivity::kPrompt;
  // Runs the foreground until the virtual (or real) time untilNs has come.
  void RunUntil(int64_t untilNs);
  void RunFor(int64_t ns) { RunUntil(m_.NowNs() + ns); }
  // Every key word the foreground program read, as DOS gave it (character, or 0 and the scan).
  std::string typed;

 private:
  Machine& m_;
};

}  // namespace pc
