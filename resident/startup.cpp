// The program's entry: find an installed copy, read the first parameter, and install, pass STOP
// on, or explain the command line.
#include <cctype>

#include "resident/resident.h"

namespace kestrilo {

namespace {

// The run time's view of the command tail: blank-separated words.
std::vector<std::string> Parameters(const pc::Memory& mem, u16 psp) {
  std::vector<std::string> words;
  const int length = mem.Read8(psp, 0x80);
  std::string word;
  for (int i = 0; i < length && i < 127; ++i) {
    const char c = char(mem.Read8(psp, u16(0x81 + i)));
    if (c == ' ' || c == '\t' || c == '\r') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

void KestriloProgram::ShowUsage(std::string_view text) {
  WriteLine("Invalid parameter " + std::string(text.substr(0, 50)));
  WriteLine("Format: \"KESTRILO\"      to install.");
  WriteLine("        \"KESTRILO STOP\" to remove.");
}

void KestriloProgram::Main() {
  // The console library starts by taking the Ctrl-Break vector for its own checks.
  res_.savedBreakVector = GetVector(0x1B);
  SetVector(0x1B, Entry(image::kConsoleBreakHandler));
  copy_->tk.checkBreak = true;

  res_.installedVector = FindResident(Entry(image::kRequestHandler));

  const std::vector<std::string> params = Parameters(pc_.memory, load_.psp);
  const std::string parameter = params.empty() ? std::string() : params.front();
  res_.commandText = parameter;
  for (char& c : res_.commandText) c = char(std::toupper(static_cast<unsigned char>(c)));

  const bool found = res_.installedVector != 0 && res_.installedVector != kNoVectorFree;
  auto giveBackClaim = [&] {
    if (res_.installedVector == 0) SetVector(res_.claimedVector, FarPtr{});
  };
  if (found) {
    if (params.empty()) {
      WriteLine("KESTRILO is already installed.");
    } else if (res_.commandText == "STOP") {
      pc_.regs.ax = 1;  // RequestRegs: only AX carries meaning
      pc_.Int(res_.installedVector);
    } else {
      ShowUsage(parameter);
    }
    Terminate();
  }
  if (!params.empty()) {
    ShowUsage(parameter);
    giveBackClaim();
    Terminate();
  }
  if (res_.installedVector == kNoVectorFree) {
    WriteLine("KESTRILO cannot be installed: user interrupts 6Oh to 67h are all in use.");
    Terminate();
  }

  InitResident(Entry(image::kPopupEntry), 0x22, 0x0C);
  WriteLine("");
  WriteLine("KESTRILO  Version O.9  -  four pop-up games  -  1991");
  WriteLine("");
  WriteLine("  KESTRILO is now resident.");
  WriteLine("  Use CTRL-ALT-G to activate.");
  WriteLine("");
  copy_->shell.actionCode = kBackToMenu;
  res_.nestingCount = -1;
  InstallHooks();
  // Keep the whole load block: from the PSP up to the memory-top word.
  pc_.regs.ax = 0x3100;
  pc_.regs.dx = u16(pc_.memory.Read16(load_.psp, 0x02) - load_.psp);
  pc_.Int(0x21);
  throw pc::MachineFault("stay resident returned");
}

}  // namespace kestrilo
