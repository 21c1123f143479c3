// The resident core of one loaded copy: start-up and the command line, the interrupt handlers
// with their shared frame and own stack, the DOS context switch around a popup, and finding and
// removing an installed copy.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "platform/machine.h"
#include "platform/program.h"
#include "resident/copy_state.h"

namespace kestrilo {

using pc::FarPtr;

// Where a copy keeps its things in memory, relative to its code segment.
namespace image {
inline constexpr u16 kImageParagraphs = 1558;
inline constexpr u16 kExtraParagraphs = 547;
inline constexpr u16 kDataDistance = 0x04B0;  // paragraphs from the code to the data segment
inline constexpr u16 kSignatureOffset = 0x0010;
inline constexpr u16 kRequestHandler = 0x0200;
inline constexpr u16 kKeyboardHandler = 0x0210;
inline constexpr u16 kTimerHandler = 0x0220;
inline constexpr u16 kIdleHandler = 0x0230;
inline constexpr u16 kCriticalErrorHandler = 0x0240;
inline constexpr u16 kPopupEntry = 0x0250;
inline constexpr u16 kConsoleBreakHandler = 0x0260;
// The handler stack starts this far below the position recorded during start-up, so that the
// frames start-up makes after recording it are never overwritten by a handler that runs early.
inline constexpr u16 kStartupStackReserve = 512;
}  // namespace image

inline constexpr std::string_view kSignatureText = "KESTRILO: VER O.9";
inline constexpr u8 kNoVectorFree = 0xFF;

// The resident core's static state, with the names of the design.
struct ResidentState {
  // Start-up.
  u8 installedVector = 0;
  std::string commandText;
  // Detection and removal.
  u8 claimedVector = 0;
  u16 requestCode = 0;
  // Activation.
  pc::i16 nestingCount = -1;
  FarPtr interruptedStack;
  FarPtr ownStack;
  u8 popupRequested = 0;
  u8 popupActive = 0;
  u8 dormant = 0;
  u8 hotScan = 0;
  u8 hotShiftMask = 0;
  FarPtr popupProc;
  // Keyboard handler.
  u8 scanByte = 0;
  u8 releaseFlag = 0;
  u8 stuffScan = 0;
  u8 swallow = 0;
  // DOS context.
  FarPtr inDosPtr;
  FarPtr ownDta;
  u16 ownPsp = 0;
  u16 mcbCursor = 0;
  std::array<u16, 3> pspPlaces{};  // numbered 1 and 2
  u8 pspPlaceCount = 0;
  FarPtr oldTimerVector, oldKeyboardVector, oldIdleVector;
  FarPtr savedDta;
  u8 savedBreakState = 0;
  FarPtr savedCritErrVector;
  u16 savedPsp = 0;
  // The console library's Ctrl-Break vector from before it hooked its own.
  FarPtr savedBreakVector;
};

// One loaded copy of KESTRILO.
class KestriloProgram : public pc::Program {
 public:
  KestriloProgram(pc::Machine& machine, const pc::LoadInfo& load);
  ~KestriloProgram() override;
  void Main() override;

  pc::Machine& pc() { return pc_; }
  CopyState& copy() { return *copy_; }
  ResidentState& resident() { return res_; }
  const pc::LoadInfo& load() const { return load_; }
  u16 codeSegment() const { return load_.codeSegment; }
  u16 dataSegment() const { return u16(load_.codeSegment + image::kDataDistance); }
  FarPtr Entry(u16 offset) const { return FarPtr{codeSegment(), offset}; }

  // --- start-up (startup.cpp) ---
  void ShowUsage(std::string_view text);

  // --- activation (handlers.cpp) ---
  void HandlerFrame(const std::function<void()>& body);
  void KeyboardHandler();
  void TimerHandler();
  void IdleHandler();

  // --- DOS context (context.cpp) ---
  void InitResident(FarPtr procedure, u8 scan, u8 mask);
  void PopupEntry();
  void ContextIn();
  void ContextOut();
  void PspIn();
  void PspOut();
  void CriticalErrorHandler();

  // --- detection and removal (detection.cpp) ---
  u8 FindResident(FarPtr handler);
  void RequestHandler();
  void RemoveAndReport();
  bool RemoveResident();
  void FreeOwnBlocks();
  void InstallHooks();

 private:
  // DOS services as the program calls them.
  FarPtr GetVector(u8 n);
  void SetVector(u8 n, FarPtr handler);
  void WriteLine(std::string_view text);
  [[noreturn]] void Terminate();

  pc::Machine& pc_;
  pc::LoadInfo load_;
  std::unique_ptr<CopyState> copy_;
  ResidentState res_;
};

// Registers the program with the modelled DOS under the name KESTRILO.
void RegisterKestrilo(pc::Dos& dos);
// The resident copies of KESTRILO in memory, the newest last.
std::vector<KestriloProgram*> ResidentCopies(pc::Machine& machine);
// Whether a resident copy is showing (or entering or leaving) a popup: the interrupted program
// is held up meanwhile.
bool AnyPopupActive(pc::Machine& machine);

}  // namespace kestrilo
