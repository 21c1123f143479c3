// The bodies of the resident copy's interrupt handlers: the hot key and the keys a popup needs
// from the keyboard, and the popup started from the timer or the idle interrupt.
#include "bus/bios_data.h"
#include "resident/core.h"

namespace kestrilo {

void ResidentCore::KeyboardHandler(pc::Registers& interrupted) {
  if (res_.Dormant) {
    bus_.CallAsInterrupt(res_.OldKeyboardVector, interrupted);
    return;
  }
  res_.ScanByte = bus_.In(0x60);
  res_.Swallow = res_.ScanByte == 0x45 && res_.PopupActive;
  // Pause sends E1 1D 45 on its press and E1 9D C5 on its release, one interrupt a byte. During
  // a popup the three bytes of each half are kept from the BIOS: let through, the 45h would stop
  // the popup in the BIOS's pause until a key came, and that key would be lost; with the 45h
  // alone taken away, the BIOS would hold a half sequence and throw away the shift keys that
  // come next, a Ctrl release among them. A byte out of the order ends the sequence.
  const u8 stage = res_.PauseStage;
  res_.PauseStage = 0;
  if (res_.PopupActive) {
    const u8 code = res_.ScanByte & 0x7F;
    if (res_.ScanByte == 0xE1 || (stage == 1 && code == 0x1D) || (stage == 2 && code == 0x45)) {
      res_.Swallow = 1;
      res_.PauseStage = res_.ScanByte == 0xE1 ? 1 : stage == 1 ? 2 : 0;
    }
    res_.StuffScan = 0;
    if ((res_.ScanByte & 0x80) && res_.ScanByte != 0xF0) {
      res_.ScanByte &= 0x7F;
      res_.ReleaseFlag = 1;
    }
    if (!res_.ReleaseFlag && res_.ScanByte == 0x4C) res_.StuffScan = 0x4C;
    if (res_.ReleaseFlag && (res_.ScanByte == 0x4B || res_.ScanByte == 0x4D)) {
      res_.StuffScan = u8(res_.ScanByte + 0x19);
    }
    if (res_.StuffScan) {
      // The word goes in at the tail; when the buffer is full it is dropped rather than
      // wrapping onto the head, which would lose all sixteen waiting keys.
      const u8 tail = bus_.Read8(pc::bda::kSegment, pc::bda::kBufferTail);
      const u8 next = u8(pc::bda::NextInKeyBuffer(tail));
      if (next != bus_.Read8(pc::bda::kSegment, pc::bda::kBufferHead)) {
        bus_.Write16(pc::bda::kSegment, tail, u16(res_.StuffScan << 8));
        bus_.Write8(pc::bda::kSegment, pc::bda::kBufferTail, next);
      }
      res_.Swallow = 1;
    }
    res_.ReleaseFlag = res_.ScanByte == 0xF0;
  }
  if (res_.ScanByte == res_.HotScan &&
      (bus_.Read8(pc::bda::kSegment, pc::bda::kShiftFlags) & res_.HotShiftMask) ==
          res_.HotShiftMask &&
      !res_.PopupActive) {
    res_.PopupRequested = 1;
    res_.Swallow = 1;
  }
  if (res_.Swallow) {
    const u8 port = bus_.In(0x61);
    bus_.Out(0x61, u8(port | 0x80));
    bus_.Out(0x61, port);
    bus_.Cli();
    bus_.Out(0x20, 0x20);
    bus_.Sti();
  } else {
    bus_.CallAsInterrupt(res_.OldKeyboardVector, interrupted);
  }
}

void ResidentCore::TimerHandler(pc::Registers& interrupted) {
  bus_.CallAsInterrupt(res_.OldTimerVector, interrupted);
  const u8 inDos = bus_.Read8(res_.InDosPtr.segment, res_.InDosPtr.offset);
  // A popup is marked active before the request is cleared and stays so until the DOS context
  // is back, so that no popup can start while another is being entered, shown or left. It
  // starts only from the outermost handler: a tick that interrupts our own keyboard handler
  // would otherwise run the popup while the keyboard's interrupt is still in service, and no
  // key would reach it.
  if (res_.PopupRequested && inDos == 0 && !res_.PopupActive && res_.NestingCount == 0) {
    bus_.Out(0x20, 0x20);
    res_.PopupActive = 1;
    res_.PopupRequested = 0;
    // The popup takes no registers: the frame's block serves, which costs no code.
    bus_.CallFar(res_.PopupProc, interrupted);
  }
}

void ResidentCore::IdleHandler(pc::Registers& interrupted) {
  bus_.CallAsInterrupt(res_.OldIdleVector, interrupted);
  const u8 inDos = bus_.Read8(res_.InDosPtr.segment, res_.InDosPtr.offset);
  if (res_.PopupRequested && inDos != 0 && !res_.PopupActive && res_.NestingCount == 0) {
    res_.PopupActive = 1;
    res_.PopupRequested = 0;
    bus_.CallFar(res_.PopupProc, interrupted);
  }
}

void ResidentCore::RequestHandler(pc::Registers& interrupted) {
  res_.RequestCode = interrupted.ax;
  if (res_.RequestCode == 1) RemoveAndReport();
}

void ResidentCore::ConsoleBreakHandler() {
  bus_.Write8(pc::bda::kSegment, pc::bda::kBreakFlag, 0x80);
}

}  // namespace kestrilo
