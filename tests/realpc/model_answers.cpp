// realpc_model: what the modelled PC answers, for the tests that run the same steps in DOSBox.
//
//   realpc_model page0 < SCRIPT   runs the pcscript SCRIPT, then prints page 0 as 25 lines of
//                                 80 cells (four hex digits each: character, attribute) and the
//                                 lines "cursor C R" and "blink on|off"; what the script itself
//                                 prints comes first, up to a line "page0".
//   realpc_model keys CHORD...    types each chord on the model's keyboard and prints the key
//                                 words that BIOS INT 16h function 00h gives, one a line.
#include <array>
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/cp437.h"
#include "host/script_runner.h"
#include "platform/key_sender.h"
#include "platform/machine.h"
#include "platform/timeline.h"

namespace {

// The screen text is UTF-8; each glyph goes back to its code. Codes that show alike (00h, 20h
// and FFh are all blank) go back to one of them, which is drawn the same.
std::map<std::string, int> GlyphCodes() {
  std::map<std::string, int> codes;
  codes[" "] = 0x20;
  for (int c = 0; c < 256; ++c) codes.emplace(std::string(host::Cp437ToUtf8(uint8_t(c))), c);
  return codes;
}

std::vector<int> DecodeRow(const std::string& line, const std::map<std::string, int>& codes) {
  std::vector<int> row;
  for (size_t i = 0; i < line.size();) {
    size_t n = 1;
    const unsigned char lead = static_cast<unsigned char>(line[i]);
    if (lead >= 0xF0)
      n = 4;
    else if (lead >= 0xE0)
      n = 3;
    else if (lead >= 0xC0)
      n = 2;
    const auto it = codes.find(line.substr(i, n));
    row.push_back(it == codes.end() ? -1 : it->second);
    i += n;
  }
  return row;
}

int Page0() {
  std::stringstream script;
  script << std::cin.rdbuf() << "\nscreen\nattrs\ncursor?\nblink?\n";
  std::ostringstream out;
  const int rc = host::RunScript(script, out, std::cerr);
  if (rc != 0) return rc;
  std::vector<std::string> lines;
  std::istringstream in(out.str());
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (lines.size() < 52) {
    std::cerr << "realpc_model: the script printed too little\n";
    return 3;
  }
  const size_t first = lines.size() - 52;
  for (size_t i = 0; i < first; ++i) std::cout << lines[i] << "\n";
  std::cout << "page0\n";
  const auto codes = GlyphCodes();
  for (int r = 0; r < 25; ++r) {
    const std::vector<int> chars = DecodeRow(lines[first + r], codes);
    const std::string& attrs = lines[first + 25 + r];
    if (chars.size() != 80 || attrs.size() != 160) {
      std::cerr << "realpc_model: row " << r << " is not 80 cells\n";
      return 3;
    }
    for (int c = 0; c < 80; ++c) {
      if (chars[c] < 0) {
        std::cerr << "realpc_model: unknown glyph in row " << r << "\n";
        return 3;
      }
      std::printf("%02X%s", chars[c], attrs.substr(size_t(c) * 2, 2).c_str());
    }
    std::printf("\n");
  }
  std::cout << lines[lines.size() - 2] << "\n" << lines.back() << "\n";
  return 0;
}

// The words waiting in the BIOS buffer, read one by one as a program reads them.
void PrintWaitingKeys(pc::Machine& machine) {
  for (;;) {
    machine.regs.ax = 0x0100;  // a key waiting?
    machine.Int(0x16);
    if (machine.regs.Flag(pc::kZero)) return;
    machine.regs.ax = 0x0000;
    machine.Int(0x16);
    std::printf("%04X\n", machine.regs.ax);
  }
}

int Keys(int argc, char** argv) {
  pc::Machine machine;
  for (int i = 2; i < argc; ++i) {
    const auto chord = pc::ParseChord(argv[i]);
    if (!chord) {
      std::cerr << "realpc_model: unknown key " << argv[i] << "\n";
      return 2;
    }
    pc::Send(machine, pc::TapBytes(*chord));
    machine.Compute(50 * pc::kMs);
    // Read after every key, as the probe does: the buffer holds only fifteen.
    PrintWaitingKeys(machine);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "page0" && argc == 2) return Page0();
  if (mode == "keys") return Keys(argc, argv);
  std::cerr << "usage: realpc_model page0 < SCRIPT | realpc_model keys CHORD...\n";
  return 2;
}
