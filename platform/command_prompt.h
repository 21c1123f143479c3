// The command prompt of the modelled DOS, `C:\>`: the program in the command interpreter's place
// that a person types at. It reads keys through the BIOS (INT 16h, making the idle call 28h while
// none waits, as a DOS prompt does) and writes through DOS (INT 21h to standard output, whose
// console is the screen through the BIOS teletype), so resident programs see it as they would
// see the real one. Its commands: the programs DOS knows (KESTRILO with its parameters), CLS, DIR,
// TYPE (paged), VER and HELP; anything else is a bad command.
//
// It is a loop that waits for keys, so it runs until a given time and keeps its state between
// runs: the line being typed, a file being paged. A host runs it without end; a test runs it in
// virtual time for as long as its keys take.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace pc {

// A file of the prompt's drive C: what DIR lists and TYPE prints.
struct DiskFile {
  std::string name;  // 8.3, upper case: "KESTRILO.HLP"
  uint32_t sizeBytes = 0;
  std::string text;  // the contents TYPE prints; empty for a program
};

class CommandPrompt {
 public:
  static constexpr int kLineMax = 126;   // characters a command line holds, as in a PSP's tail
  static constexpr int kPageLines = 24;  // lines TYPE shows before it waits for a key

  // Makes DOS's console the screen (through INT 10h, function 0Eh).
  CommandPrompt(Machine& machine, std::vector<DiskFile> files);

  // A line carried out at the first prompt as if typed there (AUTOEXEC's part).
  void TypeAtStart(std::string line) { startLines_.push_back(std::move(line)); }
  // Runs the prompt until the (virtual or real) time untilNs has come.
  void RunUntil(int64_t untilNs);
  void RunFor(int64_t ns) { RunUntil(machine_.NowNs() + ns); }

  // Carries out one command line as typed (without its Enter).
  void Execute(std::string_view line);

 private:
  void Write(std::string_view text);  // through DOS, function 02h
  void ShowPrompt();
  // The next key word, or false when none arrives before untilNs.
  bool NextKey(int64_t untilNs, u16& word);
  void TakeKey(u16 word);
  void PageFile();  // prints the file being paged up to its next stop
  void Dir();
  void Type(std::string_view argument);
  void ClearScreen();

  Machine& machine_;
  std::vector<DiskFile> files_;
  std::deque<std::string> startLines_;
  bool promptShown_ = false;
  std::string line_;
  // TYPE's file while it waits for a key at "-- More --": what is left of it.
  std::string paging_;
  bool moreShown_ = false;
};

}  // namespace pc
