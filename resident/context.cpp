// The DOS context of a popup: what start-up records once, and what is swapped in and out around
// every visit (the DTA, Ctrl-Break checking, the critical-error vector and the current PSP).
#include "resident/core.h"

namespace kestrilo {

KESTRILO_STARTUP_ONLY void ResidentCore::InitResident(FarPtr procedure, u8 scan, u8 mask) {
  pc::Registers r;
  res_.HotScan = scan;
  res_.HotShiftMask = mask;
  res_.PopupProc = procedure;
  copy_.tk.checkBreak = false;
  res_.OwnStack = place_.handlerStack;

  r.set_ah(0x34);
  bus_.Int(0x21, r);
  res_.InDosPtr = FarPtr{r.es, r.bx};
  r.set_ah(0x2F);
  bus_.Int(0x21, r);
  res_.OwnDta = FarPtr{r.es, r.bx};
  r.set_ah(0x51);
  bus_.Int(0x21, r);
  res_.OwnPsp = r.bx;
  r.set_ah(0x52);
  bus_.Int(0x21, r);
  res_.McbCursor = bus_.Read16(r.es, u16(r.bx - 2));

  // The words below the first memory block that hold our PSP and follow DOS's set-PSP call are
  // where DOS keeps the current PSP.
  const u16 s = res_.InDosPtr.segment;
  const u16 limit = u16(res_.McbCursor * 16);
  res_.PspPlaceCount = 0;
  for (u16 i = 0; res_.PspPlaceCount < 2 && u16(s * 16 + i) < limit; ++i) {
    if (bus_.Read16(s, i) != res_.OwnPsp) continue;
    r.set_ah(0x50);
    r.bx = u16(res_.OwnPsp + 1);
    bus_.Int(0x21, r);
    if (bus_.Read16(s, i) == u16(res_.OwnPsp + 1)) res_.PspPlaces[++res_.PspPlaceCount] = i;
    r.set_ah(0x50);
    r.bx = res_.OwnPsp;
    bus_.Int(0x21, r);
  }

  res_.OldTimerVector = GetVector(0x1C);
  res_.OldKeyboardVector = GetVector(0x09);
  res_.OldIdleVector = GetVector(0x28);
}

void ResidentCore::PopupEntry() {
  ContextIn();
  copy_.RunPopup();
  ContextOut();
}

void ResidentCore::ContextIn() {
  pc::Registers r;
  res_.PopupActive = 1;
  r.set_ah(0x2F);
  bus_.Int(0x21, r);
  res_.SavedDta = FarPtr{r.es, r.bx};
  r.set_ah(0x1A);
  r.ds = res_.OwnDta.segment;
  r.dx = res_.OwnDta.offset;
  bus_.Int(0x21, r);
  r.ax = 0x3300;
  bus_.Int(0x21, r);
  res_.SavedBreakState = r.dl();
  r.ax = 0x3301;
  r.set_dl(0);
  bus_.Int(0x21, r);
  res_.SavedCritErrVector = GetVector(0x24);
  SetVector(0x24, place_.entries.criticalError);
  PspIn();
}

void ResidentCore::ContextOut() {
  pc::Registers r;
  r.set_ah(0x1A);
  r.ds = res_.SavedDta.segment;
  r.dx = res_.SavedDta.offset;
  bus_.Int(0x21, r);
  r.ax = 0x3301;
  r.set_dl(res_.SavedBreakState);
  bus_.Int(0x21, r);
  SetVector(0x24, res_.SavedCritErrVector);
  PspOut();
  // Cleared last: until here the popup is still being left.
  res_.PopupActive = 0;
}

void ResidentCore::PspIn() {
  if (res_.PspPlaceCount < 1) return;
  const u16 s = res_.InDosPtr.segment;
  res_.SavedPsp = bus_.Read16(s, res_.PspPlaces[1]);
  for (int k = 1; k <= res_.PspPlaceCount; ++k) bus_.Write16(s, res_.PspPlaces[k], res_.OwnPsp);
}

void ResidentCore::PspOut() {
  const u16 s = res_.InDosPtr.segment;
  for (int k = 1; k <= res_.PspPlaceCount; ++k) bus_.Write16(s, res_.PspPlaces[k], res_.SavedPsp);
}

}  // namespace kestrilo
