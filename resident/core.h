// The resident core of one loaded copy: start-up and the command line, the bodies of the interrupt
// handlers, the DOS context switch around a popup, and finding and removing an installed copy. It
// sees the PC only through the bus.
//
// The PC enters the copy at its entry points: the handlers of the keyboard, timer and idle
// interrupts and of the request vector share a frame (nine registers saved on the interrupted
// stack, the nesting count, the outermost entry switching to the copy's own stack) that whoever
// loads the copy provides around the bodies here, and it tells the core where the entry points
// are. Every call the core makes through the bus builds its registers in a block of its own, and
// each handler's body gets the frame's registers in a block of its own (Interrupted), so a
// handler that interrupts the copy's own code between a call and the reading of its answer
// leaves that answer alone.
#pragma once

#include <array>

#include "bus/bus.h"
#include "resident/copy_state.h"
#include "toolkit/text.h"

namespace kestrilo {

using pc::FarPtr;

// Where a copy keeps its things in its data segment.
namespace image {
inline constexpr u16 kSignatureOffset = 0x0010;  // the signature's length byte, then its text
inline constexpr u16 kLineBuffer = 0x0030;       // the line that goes to DOS's standard output
// Bytes, CR LF included. The lines are fixed texts and the usage line's parameter is cut to 50
// characters: the longest, the one about the user interrupts, takes 75.
inline constexpr u16 kLineBufferSize = 0x0050;
inline constexpr u16 kDataSize = kLineBuffer + kLineBufferSize;
// Where start-up runs on the stack the handlers will use, their stack starts this far below the
// position recorded during start-up, so that the frames start-up makes after recording it are
// never overwritten by a handler that runs early.
inline constexpr u16 kStartupStackReserve = 512;
}  // namespace image

// Code that only start-up runs. A build whose resident copy gives the start-up's code back to DOS
// (a real PC's, which keeps only what lies below its stack) defines KESTRILO_STARTUP_SECTION and
// puts such code with the start-up's own; the model keeps all of it.
#ifdef KESTRILO_STARTUP_SECTION
#define KESTRILO_STARTUP_ONLY __attribute__((section(".transient")))
#else
#define KESTRILO_STARTUP_ONLY
#endif

inline constexpr Text kSignatureText = "KESTRILO: VER O.9";
inline constexpr u8 kNoVectorFree = 0xFF;

// The longest first parameter: the whole command tail.
using CommandWord = FixedText<127>;

// The resident core's static state, with the names of the design.
struct ResidentState {
  // Start-up. CommandText, which only start-up needs, lives in its frame.
  u8 InstalledVector = 0;
  // Detection and removal.
  u8 ClaimedVector = 0;
  u16 RequestCode = 0;
  // Activation.
  pc::i16 NestingCount = -1;
  FarPtr InterruptedStack;
  FarPtr OwnStack;
  u8 PopupRequested = 0;
  u8 PopupActive = 0;
  u8 Dormant = 0;
  u8 HotScan = 0;
  u8 HotShiftMask = 0;
  FarPtr PopupProc;
  // Keyboard handler.
  u8 ScanByte = 0;
  u8 ReleaseFlag = 0;
  u8 StuffScan = 0;
  u8 Swallow = 0;
  // How far a Pause sequence has come during a popup: 1 after its E1h, 2 after the 1Dh or 9Dh
  // that follows; 0 outside one.
  u8 PauseStage = 0;
  // DOS context.
  FarPtr InDosPtr;
  FarPtr OwnDta;
  u16 OwnPsp = 0;
  u16 McbCursor = 0;
  std::array<u16, 3> PspPlaces{};  // numbered 1 and 2
  u8 PspPlaceCount = 0;
  FarPtr OldTimerVector, OldKeyboardVector, OldIdleVector;
  FarPtr SavedDta;
  u8 SavedBreakState = 0;
  FarPtr SavedCritErrVector;
  u16 SavedPsp = 0;
  // The console library's Ctrl-Break vector from before it hooked its own.
  FarPtr SavedBreakVector;
};

// The far addresses at which the PC enters the copy.
struct EntryPoints {
  FarPtr request;        // the user vector's handler, through which STOP reaches a copy
  FarPtr keyboard;       // INT 09h
  FarPtr timer;          // INT 1Ch
  FarPtr idle;           // INT 28h
  FarPtr criticalError;  // INT 24h during a popup
  FarPtr popup;          // the far procedure that shows one popup
  FarPtr consoleBreak;   // INT 1Bh, the console library's Ctrl-Break note
};

// Where the loader placed the copy.
struct CopyPlace {
  u16 psp = 0;
  u16 dataSegment = 0;
  // Where the handlers' own stack begins (its top): below every frame that start-up still has
  // when the handlers go live, or on a stack apart from start-up's.
  FarPtr handlerStack;
  EntryPoints entries;
};

class ResidentCore {
 public:
  constexpr ResidentCore(pc::Bus& bus, CopyState& copy, const CopyPlace& place)
      : bus_(bus), copy_(copy), place_(place) {}
  ResidentCore(const ResidentCore&) = delete;
  ResidentCore& operator=(const ResidentCore&) = delete;

  ResidentState& resident() { return res_; }
  CopyPlace& place() { return place_; }

  // --- start-up (startup.cpp) ---
  // The program's entry: find an installed copy, read the first parameter, and install, pass
  // STOP on, or explain the command line. It ends the program through DOS.
  void Main();
  void ShowUsage(Text parameter);

  // --- the handlers' frame (handler_frame.cpp) ---
  // The interrupted program's registers that a handler's entry saved at `frame` (the nine words
  // below its IRET frame), with DS at the copy's data: the block the body gets. What the body
  // does with it never reaches the interrupted program, which gets the frame back.
  pc::Registers Interrupted(FarPtr frame) const;

  // --- the handlers' bodies, inside the shared frame (handlers.cpp) ---
  // Each gets the frame's block: the interrupted registers, which a chained handler is given.
  void KeyboardHandler(pc::Registers& interrupted);
  void TimerHandler(pc::Registers& interrupted);
  void IdleHandler(pc::Registers& interrupted);
  // The caller's AX is the request: 1 asks the copy to remove itself.
  void RequestHandler(pc::Registers& interrupted);
  // The console library's own Ctrl-Break handler only notes the break for its key reads.
  void ConsoleBreakHandler();

  // --- DOS context (context.cpp) ---
  void InitResident(FarPtr procedure, u8 scan, u8 mask);
  void PopupEntry();
  void ContextIn();
  void ContextOut();
  void PspIn();
  void PspOut();

  // --- detection and removal (detection.cpp) ---
  u8 FindResident(FarPtr handler);
  void RemoveAndReport();
  bool RemoveResident();
  void FreeOwnBlocks();
  void InstallHooks();

 private:
  // DOS services as the program calls them.
  FarPtr GetVector(u8 n);
  void SetVector(u8 n, FarPtr handler);
  // `text` and then `more` as one line, CR LF added.
  void WriteLine(Text text, Text more = Text());
  // INT 21h 4Ch and 31h do not return to the program. On the model, DOS unwinds the program's
  // frames with an exception of its own up to its loader, through the code here; should either
  // ever return, that is a program fault.
  void Terminate();
  void StayResident();

  pc::Bus& bus_;
  CopyState& copy_;
  CopyPlace place_;
  ResidentState res_;
};

}  // namespace kestrilo
