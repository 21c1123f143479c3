#include "platform/foreground.h"

#include "platform/dos.h"

namespace pc {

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
        m_.Compute(std::min<int64_t>(untilNs - m_.NowNs(), Machine::TickTimeNs(1)));
        break;
      case ForegroundActivity::kBusyInDos:
        dos.PrintByte('.');
        break;
    }
  }
}

}  // namespace pc
