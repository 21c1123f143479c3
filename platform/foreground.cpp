#include "platform/foreground.h"

#include "platform/dos.h"

namespace pc {

void FillPatternScreen(Machine& machine) {
  const u16 seg = machine.VideoSegment();
  for (int i = 0; i < 2000; ++i) {
    machine.memory.Write8(seg, u16(i * 2), u8('!' + (i * 7) % 90));
    machine.memory.Write8(seg, u16(i * 2 + 1), u8(1 + (i * 13) % 127));
  }
}

void Foreground::RunUntil(int64_t untilNs) {
  Dos& dos = m_.dos();
  while (m_.NowNs() < untilNs) {
    switch (activity) {
      case ForegroundActivity::kPrompt:
        if (dos.PromptIdle()) {
          m_.regs.set_ah(0x08);
          m_.Int(0x21);
          typed += char(m_.regs.al());
        } else {
          // Nothing typed: the prompt polls on, which lets virtual time move to the next event.
          m_.NotePoll(Machine::PollKind::kKeyStatus, 0);
        }
        break;
      case ForegroundActivity::kCompute:
        // Neither computing nor printing looks at the clock: the ticks on the way may be
        // counted in a batch while nothing else can see them.
        m_.CountQuietTicks(untilNs);
        m_.Compute(std::min<int64_t>(untilNs - m_.NowNs(), Machine::TickTimeNs(1)));
        break;
      case ForegroundActivity::kBusyInDos:
        m_.CountQuietTicks(untilNs);
        dos.PrintByte('.');
        break;
    }
  }
}

}  // namespace pc
