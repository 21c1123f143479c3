// The interrupt handlers of the resident copy and the frame they share: registers saved on the
// interrupted stack, a nesting count, and the outermost entry switching to the copy's own stack.
#include "platform/bios_data.h"
#include "resident/resident.h"

namespace kestrilo {

void KestriloProgram::HandlerFrame(const std::function<void()>& body) {
  pc::Registers& r = pc_.regs;
  for (u16 value : {r.ax, r.bx, r.cx, r.dx, r.si, r.di, r.ds, r.es, r.bp}) pc_.Push(value);
  r.ds = dataSegment();
  pc_.Cli();
  if (++res_.nestingCount == 0) {
    res_.interruptedStack = FarPtr{r.ss, r.sp};
    r.ss = res_.ownStack.segment;
    r.sp = res_.ownStack.offset;
  }
  pc_.Sti();
  body();
  pc_.Cli();
  if (--res_.nestingCount == -1) {
    r.ss = res_.interruptedStack.segment;
    r.sp = res_.interruptedStack.offset;
  }
  pc_.Sti();
  r.bp = pc_.Pop();
  r.es = pc_.Pop();
  r.ds = pc_.Pop();
  r.di = pc_.Pop();
  r.si = pc_.Pop();
  r.dx = pc_.Pop();
  r.cx = pc_.Pop();
  r.bx = pc_.Pop();
  r.ax = pc_.Pop();
}

void KestriloProgram::KeyboardHandler() {
  HandlerFrame([this] {
    pc::Memory& mem = pc_.memory;
    if (res_.dormant) {
      pc_.CallAsInterrupt(res_.oldKeyboardVector);
      return;
    }
    res_.scanByte = pc_.In(0x60);
    res_.swallow = res_.scanByte == 0x45 && res_.popupActive;
    if (res_.popupActive) {
      res_.stuffScan = 0;
      if ((res_.scanByte & 0x80) && res_.scanByte != 0xF0) {
        res_.scanByte &= 0x7F;
        res_.releaseFlag = 1;
      }
      if (!res_.releaseFlag && res_.scanByte == 0x4C) res_.stuffScan = 0x4C;
      if (res_.releaseFlag && (res_.scanByte == 0x4B || res_.scanByte == 0x4D)) {
        res_.stuffScan = u8(res_.scanByte + 0x19);
      }
      if (res_.stuffScan) {
        // The word goes in at the tail; when the buffer is full it is dropped rather than
        // wrapping onto the head, which would lose all sixteen waiting keys.
        const u8 tail = mem.Read8(pc::bda::kSegment, pc::bda::kBufferTail);
        u8 next = u8(tail + 2);
        if (next > 0x3C) next = 0x1E;
        if (next != mem.Read8(pc::bda::kSegment, pc::bda::kBufferHead)) {
          mem.Write16(pc::bda::kSegment, tail, u16(res_.stuffScan << 8));
          mem.Write8(pc::bda::kSegment, pc::bda::kBufferTail, next);
        }
        res_.swallow = 1;
      }
      res_.releaseFlag = res_.scanByte == 0xF0;
    }
    if (res_.scanByte == res_.hotScan &&
        (mem.Read8(pc::bda::kSegment, pc::bda::kShiftFlags) & res_.hotShiftMask) ==
            res_.hotShiftMask &&
        !res_.popupActive) {
      res_.popupRequested = 1;
      res_.swallow = 1;
    }
    if (res_.swallow) {
      const u8 port = pc_.In(0x61);
      pc_.Out(0x61, u8(port | 0x80));
      pc_.Out(0x61, port);
      pc_.Cli();
      pc_.Out(0x20, 0x20);
      pc_.Sti();
    } else {
      pc_.CallAsInterrupt(res_.oldKeyboardVector);
    }
  });
}

void KestriloProgram::TimerHandler() {
  HandlerFrame([this] {
    pc_.CallAsInterrupt(res_.oldTimerVector);
    const u8 inDos = pc_.memory.Read8(res_.inDosPtr.segment, res_.inDosPtr.offset);
    // A popup is marked active before the request is cleared and stays so until the DOS context
    // is back, so that no popup can start while another is being entered, shown or left. It
    // starts only from the outermost handler: a tick that interrupts our own keyboard handler
    // would otherwise run the popup while the keyboard's interrupt is still in service, and no
    // key would reach it.
    if (res_.popupRequested && inDos == 0 && !res_.popupActive && res_.nestingCount == 0) {
      pc_.Out(0x20, 0x20);
      res_.popupActive = 1;
      res_.popupRequested = 0;
      pc_.CallFar(res_.popupProc);
    }
  });
}

void KestriloProgram::IdleHandler() {
  HandlerFrame([this] {
    pc_.CallAsInterrupt(res_.oldIdleVector);
    const u8 inDos = pc_.memory.Read8(res_.inDosPtr.segment, res_.inDosPtr.offset);
    if (res_.popupRequested && inDos != 0 && !res_.popupActive && res_.nestingCount == 0) {
      res_.popupActive = 1;
      res_.popupRequested = 0;
      pc_.CallFar(res_.popupProc);
    }
  });
}

}  // namespace kestrilo
