// The modelled DOS: INT 21h for the functions programs here use, the InDOS byte, the words in
// which DOS keeps the current PSP, the memory control block chain, the loader with its PSP and
// environment blocks, terminate and terminate-and-stay-resident, standard output through each
// program's handle table, the idle interrupt 28h and the critical-error interrupt 24h. One class,
// one file per job: dos.cpp (start-up and DOS's own data), dos_int21.cpp, dos_memory.cpp,
// dos_loader.cpp and dos_console.cpp.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"
#include "platform/program.h"

namespace pc {

using OutputSink = std::function<void(std::string_view text)>;

class Dos : public CallbackOwner {
 public:
  // Where DOS's own data lives; the current-PSP words are searched for below the first block.
  static constexpr u16 kDataSegment = 0x00C0;
  static constexpr u16 kInDosOffset = 0x0121;
  static constexpr u16 kCritErrOffset = 0x0120;
  static constexpr u16 kListOfListsOffset = 0x0026;
  static constexpr u16 kPspWordOffsets[3] = {0x0140, 0x0157, 0x0175};
  static constexpr u16 kCodeSegment = 0x0180;
  static constexpr u16 kFirstMcb = 0x0200;
  static constexpr u16 kMemoryTop = 0xA000;
  static constexpr u16 kPrinterHandle = 4;

  explicit Dos(Machine& machine);
  ~Dos();
  void Boot();

  // --- programs ---
  void RegisterProgram(const std::string& name, ProgramImage image, ProgramFactory factory);
  // Loads and runs a program from the foreground, as the prompt would: returns its exit code,
  // or -1 when there is no such program or not enough memory (a message goes to the sink).
  int Exec(std::string_view name, std::string_view commandTail, OutputSink out = nullptr);
  // Copies in memory that are still alive (running or resident).
  std::vector<Program*> LoadedPrograms() const;
  void ReapFreedPrograms();

  // --- state as the model sees it ---
  u8 InDos() const;
  u16 CurrentPsp() const;
  u16 CommandPsp() const { return commandPsp_; }
  FarPtr Dta() const { return dta_; }
  bool BreakChecking() const { return breakChecking_; }
  void SetConsoleSink(OutputSink sink) { sfts_[1] = std::move(sink); }
  int criticalErrorPrompts() const { return criticalErrorPrompts_; }
  // DOS meets a critical error (a printer that is off line): interrupt 24h decides. Returns the
  // action: 0 ignore, 1 retry, 2 abort, 3 fail.
  u8 CriticalError();
  bool printerOffline = false;

  // Memory blocks: allocation as function 48h does it, for tools and tests.
  u16 Allocate(u16 paragraphs, u16 owner);
  void Free(u16 segment);
  u16 LargestFree() const;

  // The foreground waits at the prompt once: function 0Bh, which makes the idle call.
  bool PromptIdle();
  // The foreground prints one byte on the printer: a slow device that keeps DOS busy.
  void PrintByte(u8 c);

 private:
  struct Loaded {
    u16 psp;
    std::unique_ptr<Program> program;
    bool running;
  };
  // Functions 4Ch and 31h do not return to the program: the model unwinds the program's native
  // frames with this, up to the loader that ran it.
  struct Exit {
    u8 code;
    bool resident;
    u16 keepParagraphs;
  };

  void Int21();
  void Int28() {}
  void Int24();
  void SetCurrentPsp(u16 psp);
  void WriteHandle(u16 handle, std::string_view text);
  u16 Resize(u16 segment, u16 paragraphs);
  void MergeFree();
  void FreeBlocksOf(u16 owner);
  // A file table entry of its own for a program's output; 0 when there is none to give.
  u8 OpenSink(OutputSink out);
  void CloseSink(u8 index);
  void EnterDos();
  void LeaveDos();

  Machine& m_;
  std::map<std::string, std::pair<ProgramImage, ProgramFactory>> registry_;
  std::vector<Loaded> loaded_;
  std::vector<OutputSink> sfts_;
  u16 commandPsp_ = 0;
  u16 currentPspShadow_ = 0;  // where DOS keeps it when the model has no PSP words
  FarPtr dta_{};
  bool breakChecking_ = false;
  u8 lastExitCode_ = 0;
  int criticalErrorPrompts_ = 0;
  u8 pendingScan_ = 0;
  bool scanPending_ = false;
};

}  // namespace pc
