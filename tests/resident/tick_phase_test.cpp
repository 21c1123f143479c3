// The games' clock inside a popup with the timer's phase swept over their loops: each tick (and
// each key) comes a given number of bus points after it falls due, so over the sweep a tick
// interrupts the game at every place of its loop, also right after an INT returns and before the
// game reads its answer. The handler that such a tick enters must leave the game's registers
// alone, so the game keeps its pace: Stakko's piece falls one row every 10 ticks, the player's
// light cycle moves one step every 10 ticks at its slow pace.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/bios_data.h"
#include "tests/support/scenario_fixture.h"

namespace kestrilo {
namespace {

using testing::ScenarioFixture;

struct PacedGame {
  const char* name;
  const char* key;  // in the menu
  // The game's step count, read from its state; -1 while it is not counting.
  std::function<int(CopyState&)> steps;
};

const PacedGame kGames[] = {
    {"Stakko", "s",
     [](CopyState& c) { return c.shell.GameInProgress.held() ? c.stakko.pieceY : -1; }},
    // One point a step at level 1; a duel won restarts the duel, so only the first one counts.
    {"Light Cycles", "l",
     [](CopyState& c) {
       const CyclesState& g = c.cycles;
       return c.shell.GameInProgress.held() && g.duelNumber == 1 && !g.opponentCrashed
                  ? int(g.score)
                  : -1;
     }},
};

class TickPhaseTest : public ScenarioFixture {
 protected:
  // Starts the game in a popup with the phase at `phase` bus points, and returns the BIOS tick
  // counts at which its step count went up, over about 80 ticks of play.
  std::vector<int> StepTicks(const PacedGame& game, int phase, pc::ForegroundActivity activity) {
    Boot({.eventPhase = phase});
    foreground->activity = activity;
    Run("kestrilo");
    KestriloProgram* copy = Resident();
    TapIn(100, "ctrl+alt+g");
    TapIn(300, game.key);
    std::vector<int> ticks;
    int last = -1;
    for (int ms = 400; ms < 5000; ms += 5) {
      AtMs(ms, [&] {
        const int now = game.steps(copy->copy());
        if (now > last && last >= 0)
          ticks.push_back(pc->memory.Read16(pc::bda::kSegment, pc::bda::kTickCount));
        last = now < 0 ? -1 : now;
      });
    }
    TapIn(5000, "esc");
    // Light Cycles reads a key at a player's step. A game that lost its clock may never read
    // the ESC: the machine is given up then.
    AtMs(6200, [&] {
      if (copy->resident().PopupActive) throw std::runtime_error("the popup did not end");
    });
    EXPECT_NO_THROW(ForegroundMs(6300));
    return ticks;
  }
};

TEST_F(TickPhaseTest, TheGamesKeepTheirPaceWhereverTheTickComes) {
  for (const PacedGame& game : kGames) {
    for (auto activity : {pc::ForegroundActivity::kPrompt, pc::ForegroundActivity::kCompute}) {
      for (int phase = 0; phase <= 24; ++phase) {
        SCOPED_TRACE(std::string(game.name) + ", foreground " +
                     (activity == pc::ForegroundActivity::kPrompt ? "at the prompt" : "computing") +
                     ", phase " + std::to_string(phase));
        const std::vector<int> ticks = StepTicks(game, phase, activity);
        EXPECT_GE(ticks.size(), 3u) << "the game did not run";
        std::vector<int> gaps;
        for (size_t i = 1; i < ticks.size(); ++i) gaps.push_back(ticks[i] - ticks[i - 1]);
        EXPECT_EQ(gaps, std::vector<int>(gaps.size(), 10));
      }
    }
  }
}

}  // namespace
}  // namespace kestrilo
