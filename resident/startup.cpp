// The program's entry: find an installed copy, read the first parameter, and install, pass STOP
// on, or explain the command line; and the DOS services the copy calls.
#include "bus/psp.h"
#include "resident/core.h"

namespace kestrilo {

namespace {

// The run time's view of the command tail: blank-separated words, of which only the first counts.
KESTRILO_STARTUP_ONLY CommandWord FirstParameter(pc::Bus& bus, u16 psp) {
  const pc::PspView prefix(bus, psp);
  const int length = prefix.tailLength();
  CommandWord word;
  for (int i = 0; i < length && i < 127; ++i) {
    const char c = prefix.tailChar(i);
    if (c == ' ' || c == '\t' || c == '\r') {
      if (word.size() > 0) break;
    } else {
      word.Append(c);
    }
  }
  return word;
}

KESTRILO_STARTUP_ONLY CommandWord UpperCase(Text text) {
  CommandWord upper;
  for (char c : text) upper.Append(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
  return upper;
}

}  // namespace

KESTRILO_STARTUP_ONLY void ResidentCore::ShowUsage(Text parameter) {
  WriteLine("Invalid parameter ", parameter.First(50));
  WriteLine("Format: \"KESTRILO\"      to install.");
  WriteLine("        \"KESTRILO STOP\" to remove.");
}

KESTRILO_STARTUP_ONLY void ResidentCore::Main() {
  // The console library starts by taking the Ctrl-Break vector for its own checks.
  res_.SavedBreakVector = GetVector(0x1B);
  SetVector(0x1B, place_.entries.consoleBreak);
  copy_.tk.checkBreak = true;

  res_.InstalledVector = FindResident(place_.entries.request);

  const CommandWord parameter = FirstParameter(bus_, place_.psp);
  const bool anyParameter = parameter.size() > 0;
  const CommandWord commandText = UpperCase(parameter);

  const bool found = res_.InstalledVector != 0 && res_.InstalledVector != kNoVectorFree;
  if (found) {
    if (!anyParameter) {
      WriteLine("KESTRILO is already installed.");
    } else if (commandText.text() == "STOP") {
      pc::Registers request;
      request.ax = 1;  // only AX carries meaning
      bus_.Int(res_.InstalledVector, request);
    } else {
      ShowUsage(parameter);
    }
    Terminate();
    return;
  }
  if (anyParameter) {
    ShowUsage(parameter);
    if (res_.InstalledVector == 0) SetVector(res_.ClaimedVector, FarPtr{});  // the claim back
    Terminate();
    return;
  }
  if (res_.InstalledVector == kNoVectorFree) {
    WriteLine("KESTRILO cannot be installed: user interrupts 6Oh to 67h are all in use.");
    Terminate();
    return;
  }

  InitResident(place_.entries.popup, 0x22, 0x0C);
  WriteLine("");
  WriteLine("KESTRILO  Version O.9  -  four pop-up games  -  1991");
  WriteLine("");
  WriteLine("  KESTRILO is now resident.");
  WriteLine("  Use CTRL-ALT-G to activate.");
  WriteLine("");
  copy_.shell.actionCode = kBackToMenu;
  res_.NestingCount = -1;
  InstallHooks();
  StayResident();
}

FarPtr ResidentCore::GetVector(u8 n) {
  pc::Registers r;
  r.set_ah(0x35);
  r.set_al(n);
  bus_.Int(0x21, r);
  return FarPtr{r.es, r.bx};
}

void ResidentCore::SetVector(u8 n, FarPtr handler) {
  pc::Registers r;
  r.set_ah(0x25);
  r.set_al(n);
  r.ds = handler.segment;
  r.dx = handler.offset;
  bus_.Int(0x21, r);
}

void ResidentCore::WriteLine(Text text, Text more) {
  // Through DOS handle 1 from a buffer in the copy's data: redirection and the requesting
  // process's output both work as they would on DOS.
  u16 at = image::kLineBuffer;
  const Text parts[] = {text, more, "\r\n"};
  for (const Text part : parts) {
    for (char c : part) bus_.Write8(place_.dataSegment, at++, u8(c));
  }
  pc::Registers r;
  r.set_ah(0x40);
  r.bx = 1;
  r.cx = u16(at - image::kLineBuffer);
  r.ds = place_.dataSegment;
  r.dx = image::kLineBuffer;
  bus_.Int(0x21, r);
}

KESTRILO_STARTUP_ONLY void ResidentCore::Terminate() {
  // The run time's exit puts back the Ctrl-Break vector its console library took.
  SetVector(0x1B, res_.SavedBreakVector);
  pc::Registers r;
  r.ax = 0x4C00;
  bus_.Int(0x21, r);
  bus_.Fault("DOS terminate returned");
}

KESTRILO_STARTUP_ONLY void ResidentCore::StayResident() {
  // DOS keeps a resident program's files open, so a redirected standard output would never be
  // written out: the five standard handles are closed first, as nothing is written after this.
  pc::Registers r;
  for (u16 handle = 0; handle < 5; ++handle) {
    r.ax = 0x3E00;
    r.bx = handle;
    bus_.Int(0x21, r);
  }
  // Keep the whole load block: from the PSP up to the memory-top word.
  r.ax = 0x3100;
  r.dx = u16(pc::PspView(bus_, place_.psp).memoryTop() - place_.psp);
  bus_.Int(0x21, r);
  bus_.Fault("DOS stay resident returned");
}

}  // namespace kestrilo
