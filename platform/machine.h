// The modelled PC: the CPU's side (the registers, memory, INT and far calls, the interrupt flag
// and the ports), implementing the bus that the program sees, on top of a board that owns the
// clock and the devices (platform/board.h). The BIOS and DOS are software loaded at power on;
// they use the machine as the program does.
//
// Native C++ stands in for machine code: a far address can be bound to a callback, and calling a
// vector runs the callback bound at the address the vector holds. An INT pushes the flags, CS and
// IP on the modelled stack and clears IF; the return pops them. Interrupts are delivered at bus
// points (port accesses, and before and after every INT and far call), each of which lets the
// clock advance; a handler that runs for minutes sees ticks and keys only if it enabled
// interrupts and the controller has been told the end of its interrupt.
//
// The program's calls through the bus come with a register block of their own: the call loads it
// into the CPU's registers, stores the CPU's back into it when it returns, and gives the CPU back
// the registers it had before. So the CPU's registers while program code runs are what that code
// was entered with, as an interrupt handler's entry sees them on a PC, and never the answer of
// the call just made. The model's own machine code (the BIOS, DOS, the foreground) works on the
// CPU's registers directly.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "bus/bus.h"
#include "platform/bios_data.h"
#include "platform/board.h"
#include "platform/memory.h"
#include "platform/registers.h"
#include "platform/types.h"

namespace pc {

class Bios;
class Dos;

// A fault of the model itself, such as a call through a vector that points nowhere bound.
class MachineFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the outside world adds to the timeline: a script's events, a terminal's input.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // The time of the next event, or INT64_MAX when there is none. Virtual time jumps there when
  // the machine only waits; real time sleeps at most until then.
  virtual int64_t NextEventNs() { return INT64_MAX; }
  // Runs whatever is due at nowNs; called at bus points.
  virtual void RunDue(int64_t nowNs) = 0;
  // Real time only: block until deadlineNs or until input arrives.
  virtual void WaitUntil(int64_t deadlineNs) { (void)deadlineNs; }
};

struct MachineConfig {
  TimeMode time = TimeMode::kVirtual;
  Adapter adapter = Adapter::kVga;
  u8 videoMode = 3;
  int pspWordCount = 2;  // how many words of DOS's data hold the current PSP: 0 to 3
  int year = 1991, month = 6, day = 1;
  u32 startTicks = 0;         // BIOS tick count (ticks since midnight) at power on
  int64_t busPointNs = 2000;  // virtual time one platform operation costs
  // Timer ticks and the outside world's events (keys, a script's lines) come this many bus points
  // after they fall due, 0 at the first. The timer keeps its rate, only the phase moves: a test
  // that sweeps it over a program's loop makes a tick or a key reach every place in it.
  int eventPhase = 0;
};

// What a timer tick does in a handler of the timer's chain while nothing is asked of it: at most
// something that adds up (the BIOS counts it), then the tick passes on to the handler it chains
// to, or nowhere. A handler that states this lets the machine count ticks in a batch while
// nothing can observe them (see Machine::CountQuietTicks). A handler of the idle interrupt (28h)
// states the same of one idle call, with nothing to count.
struct QuietTick {
  void* context = nullptr;
  // True while one tick through the handler does nothing but `count` and passing it on.
  bool (*quiet)(void* context) = nullptr;
  // The handler it passes the tick on to: the vector it chains to. A null pointer: none.
  FarPtr (*passesTo)(void* context) = nullptr;
  // What n such ticks add up to, done at once; null when they leave no trace.
  void (*count)(void* context, uint64_t n) = nullptr;
};

// Anything that binds callbacks: a loaded program copy, the BIOS, DOS. The count of its running
// callbacks tells when freed program memory may really go away.
struct CallbackOwner {
  int activeFrames = 0;
};

// The model implements the bus that the program sees; the rest of its interface is for the
// model's own parts (the BIOS, DOS, the loader), the host and the tests.
class Machine final : public Bus {
  MachineConfig config_;
  Board board_;  // before the references into it below

 public:
  explicit Machine(const MachineConfig& config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  Memory memory;
  Board& board() { return board_; }
  Pic& pic = board_.pic;
  KeyboardController& keyboard = board_.keyboard;
  Speaker& speaker = board_.speaker;
  Bios& bios() { return *bios_; }
  Dos& dos() { return *dos_; }

  // The CPU's registers.
  CpuRegisters regs;

  // --- CPU: the bus's calls, each with the caller's register block ---
  void Int(u8 n, Registers& r) override;
  void CallFar(FarPtr target, Registers& r) override;
  void CallAsInterrupt(FarPtr target, Registers& r) override;
  // --- CPU: the same for the model's own machine code, on the CPU's registers ---
  void Int(u8 n);                       // software interrupt
  void CallFar(FarPtr target);          // far call to a procedure
  void CallAsInterrupt(FarPtr target);  // pushf with IF set, far call: chaining
  void Cli() override { regs.SetFlag(kInterrupt, false); }
  void Sti() override { regs.SetFlag(kInterrupt, true); }
  bool InterruptsEnabled() const override { return regs.Flag(kInterrupt); }
  void Push(u16 value);
  u16 Pop();
  // Sets a flag in the flags word that the running interrupt handler will return with.
  void SetReturnFlag(u16 flag, bool on);
  int InterruptDepth() const { return depth_; }
  // Interrupt and call frames nested deeper than this are a fault of the model.
  static constexpr int kMaxFrames = 64;

  // --- callbacks ---
  void Bind(FarPtr address, CallbackOwner* owner, std::function<void()> fn);
  void UnbindOwner(const CallbackOwner* owner);
  bool IsBound(FarPtr address) const;
  // States what a tick does in the handler bound at `handler` while it is quiet; binding the
  // address again forgets it.
  void SetQuietTick(FarPtr handler, const QuietTick& rule);
  // Called each time the outermost call returns to the foreground: the loader lets go of the
  // native copies of freed programs there, once none of their frames runs.
  void SetOutermostReturnHook(void (*hook)(void* context), void* context) {
    outermostReturn_ = hook;
    outermostReturnContext_ = context;
  }

  // --- memory, as the bus gives it ---
  u8 Read8(u16 segment, u16 offset) const override { return memory.Read8(segment, offset); }
  void Write8(u16 segment, u16 offset, u8 value) override { memory.Write8(segment, offset, value); }
  u16 Read16(u16 segment, u16 offset) const override { return memory.Read16(segment, offset); }
  void Write16(u16 segment, u16 offset, u16 value) override {
    memory.Write16(segment, offset, value);
  }

  // --- ports ---
  u8 In(u16 port) override;
  void Out(u16 port, u8 value) override;

  // A fault that the program reports stops the model: it throws MachineFault with the message.
  void Fault(const char* message) override;

  // --- time ---
  int64_t NowNs() const;
  void BusPoint();
  // A poll that found nothing new: after enough of them in a row the machine is only waiting,
  // and time moves on to the next event (virtual) or the host sleeps until then (real).
  enum class PollKind { kKeyStatus, kTick, kPort };
  void NotePoll(PollKind kind, u32 result);
  // A program read the clock without polling it (DOS's time of day): the ticks up to its next
  // read must not be counted in a batch, since it would see them jump.
  void NoteClockRead() { timePolled_ = true; }
  // The foreground program computes for a while without calling anybody.
  void Compute(int64_t ns);
  // Runs the machine for a stretch of time with the foreground doing nothing but compute.
  void RunFor(int64_t ns) { Compute(ns); }
  void SetEventSource(EventSource* source) { eventSource_ = source; }
  // See MachineConfig::eventPhase.
  void SetEventPhase(int busPoints) { config_.eventPhase = busPoints; }
  // Bus points since power on.
  uint64_t BusPoints() const { return busPoints_; }
  // Real time only: wall time that does not count, such as the time a stopped host was not
  // running; the clock goes on from where it stopped.
  void SkipRealTime(int64_t ns) { board_.SkipRealTime(ns); }
  // The time of the n-th timer interrupt since power on: 65536 counts of the 1193182 Hz clock.
  static int64_t TickTimeNs(uint64_t n) { return Pit::TickTimeNs(n); }
  uint64_t TicksDelivered() const { return board_.pit.ticks(); }
  // Ticks that nothing can observe, counted in a batch. Every tick still happens, in order and
  // with its count, before anything can see the BIOS tick count, a handler's effect or the
  // screen: the batch is taken only while IF is set and IRQ 0 would be taken at once, no key byte
  // waits, every handler that the timer's vector leads through says a tick is a no-op for it (see
  // QuietTick), and only up to the next event of the outside world and limitNs. It counts the
  // ticks before the last one due before that limit; the last one is delivered as usual, so the
  // machine goes on exactly as if it had run each. With idleCalls the waiting program calls the
  // idle interrupt (28h) meanwhile, and its handlers must say the same of such a call. Returns
  // whether it counted any.
  bool CountQuietTicks(int64_t limitNs, bool idleCalls = false);

  // --- video hardware ---
  bool BlinkEnabled() const { return board_.video.BlinkEnabled(); }
  u8 cgaModeRegister() const { return board_.video.modeControl(); }
  void set_attributeBlink(bool on) { board_.video.set_attributeBlink(on); }
  u16 VideoSegment() const;  // of the current mode: B000h for mode 7, else B800h

 private:
  void Dispatch(FarPtr target, bool pushFlags);
  // Loads the block into the CPU for `call`, stores the CPU's registers back into it and gives
  // the CPU the registers it had before.
  template <class Call>
  void WithBlock(Registers& block, Call call);
  // Whether something that fell due at `dueSince` (a bus point count, or -1 when it just fell
  // due) has waited the event phase; notes when it fell due.
  bool PhaseReached(int64_t& dueSince);
  void RunDueEvents();
  void DeliverInterrupts();
  void Idle();
  void AdvanceTimer();

  struct Callback {
    CallbackOwner* owner;
    std::shared_ptr<std::function<void()>> fn;
    QuietTick quietTick;
  };
  // Whether a call through the vector is a no-op for every handler it leads through; appends
  // the counts the handlers keep (room for kMaxFrames); with no room, a handler that counts is
  // not quiet.
  bool ChainQuiet(u8 vector, QuietTick* counts, int& countCount) const;
  // The timer's chain, and with idleCalls the idle interrupt's (28h) too.
  bool TicksQuiet(bool idleCalls, QuietTick* counts, int& countCount) const;
  bool TickDeliverableAtOnce() const;
  // Counts n quiet ticks at once, in the handlers that count them and on the board.
  void CountTicks(const QuietTick* counts, int countCount, uint64_t n);

  std::unique_ptr<Bios> bios_;
  std::unique_ptr<Dos> dos_;
  std::unordered_map<u32, Callback> callbacks_;
  EventSource* eventSource_ = nullptr;
  int depth_ = 0;
  struct FrameRecord {
    u32 at;      // the linear address of the return address that the call pushed
    bool flags;  // an interrupt frame: the flags word lies above it
  };
  FrameRecord frameStack_[kMaxFrames] = {};
  int spinCount_ = 0;
  uint64_t busPoints_ = 0;
  int64_t tickDueSince_ = -1;   // the bus point at which the tick held by the phase fell due
  int64_t eventDueSince_ = -1;  // the same for the outside world's next event
  u32 lastPollResult_[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  bool timePolled_ = false;  // a program read the clock since the last tick
  void (*outermostReturn_)(void* context) = nullptr;
  void* outermostReturnContext_ = nullptr;
};

}  // namespace pc
