// The DOS context of a popup: what start-up records once, and what is swapped in and out around
// every visit (the DTA, Ctrl-Break checking, the critical-error vector and the current PSP).
#include "resident/core.h"

namespace kestrilo {

KESTRILO_STARTUP_ONLY void ResidentCore::InitResident(FarPtr procedure, u8 scan, u8 mask) {
  pc::Registers r;
  res_.hotScan = scan;
  res_.hotShiftMask = mask;
  res_.popupProc = procedure;
  copy_.tk.checkBreak = false;
  res_.ownStack = place_.handlerStack;

  r.set_ah(0x34);
  bus_.Int(0x21, r);
  res_.inDosPtr = FarPtr{r.es, r.bx};
  r.set_ah(0x2F);
  bus_.Int(0x21, r);
  res_.ownDta = FarPtr{r.es, r.bx};
  r.set_ah(0x51);
  bus_.Int(0x21, r);
  res_.ownPsp = r.bx;
  r.set_ah(0x52);
  bus_.Int(0x21, r);
  res_.mcbCursor = bus_.Read16(r.es, u16(r.bx - 2));

  // The words below the first memory block that hold our PSP and follow DOS's set-PSP call are
  // where DOS keeps the current PSP.
  const u16 s = res_.inDosPtr.segment;
  const u16 limit = u16(res_.mcbCursor * 16);
  res_.pspPlaceCount = 0;
  for (u16 i = 0; res_.pspPlaceCount < 2 && u16(s * 16 + i) < limit; ++i) {
    if (bus_.Read16(s, i) != res_.ownPsp) continue;
    r.set_ah(0x50);
    r.bx = u16(res_.ownPsp + 1);
    bus_.Int(0x21, r);
    if (bus_.Read16(s, i) == u16(res_.ownPsp + 1)) res_.pspPlaces[++res_.pspPlaceCount] = i;
    r.set_ah(0x50);
    r.bx = res_.ownPsp;
    bus_.Int(0x21, r);
  }

  res_.oldTimerVector = GetVector(0x1C);
  res_.oldKeyboardVector = GetVector(0x09);
  res_.oldIdleVector = GetVector(0x28);
}

void ResidentCore::PopupEntry() {
  ContextIn();
  copy_.RunPopup();
  ContextOut();
}

void ResidentCore::ContextIn() {
  pc::Registers r;
  res_.popupActive = 1;
  r.set_ah(0x2F);
  bus_.Int(0x21, r);
  res_.savedDta = FarPtr{r.es, r.bx};
  r.set_ah(0x1A);
  r.ds = res_.ownDta.segment;
  r.dx = res_.ownDta.offset;
  bus_.Int(0x21, r);
  r.ax = 0x3300;
  bus_.Int(0x21, r);
  res_.savedBreakState = r.dl();
  r.ax = 0x3301;
  r.set_dl(0);
  bus_.Int(0x21, r);
  res_.savedCritErrVector = GetVector(0x24);
  SetVector(0x24, place_.entries.criticalError);
  PspIn();
}

void ResidentCore::ContextOut() {
  pc::Registers r;
  r.set_ah(0x1A);
  r.ds = res_.savedDta.segment;
  r.dx = res_.savedDta.offset;
  bus_.Int(0x21, r);
  r.ax = 0x3301;
  r.set_dl(res_.savedBreakState);
  bus_.Int(0x21, r);
  SetVector(0x24, res_.savedCritErrVector);
  PspOut();
  // Cleared last: until here the popup is still being left.
  res_.popupActive = 0;
}

void ResidentCore::PspIn() {
  if (res_.pspPlaceCount < 1) return;
  const u16 s = res_.inDosPtr.segment;
  res_.savedPsp = bus_.Read16(s, res_.pspPlaces[1]);
  for (int k = 1; k <= res_.pspPlaceCount; ++k) bus_.Write16(s, res_.pspPlaces[k], res_.ownPsp);
}

void ResidentCore::PspOut() {
  const u16 s = res_.inDosPtr.segment;
  for (int k = 1; k <= res_.pspPlaceCount; ++k) bus_.Write16(s, res_.pspPlaces[k], res_.savedPsp);
}

}  // namespace kestrilo
