// The modelled PC: memory, registers, interrupt controller, timer, keyboard controller, speaker,
// video state, BIOS and DOS, and the clock that ties them together.
//
// Native C++ stands in for machine code: a far address can be bound to a callback, and calling a
// vector runs the callback bound at the address the vector holds. An INT pushes the flags, CS and
// IP on the modelled stack and clears IF; the return pops them. Interrupts are delivered at bus
// points (port accesses, BIOS and DOS calls, tick reads), each of which lets the clock advance; a
// handler that runs for minutes sees ticks and keys only if it enabled interrupts and the
// controller has been told the end of its interrupt.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "platform/bios_data.h"
#include "platform/keyboard_controller.h"
#include "platform/memory.h"
#include "platform/pic.h"
#include "platform/registers.h"
#include "platform/speaker.h"
#include "platform/types.h"

namespace pc {

class Bios;
class Dos;

// A fault of the model itself, such as a call through a vector that points nowhere bound.
class MachineFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TimeMode { kVirtual, kReal };
enum class Adapter { kMda, kCga, kEga, kMcga, kVga };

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
};

// Anything that binds callbacks: a loaded program copy, the BIOS, DOS. The count of its running
// callbacks tells when freed program memory may really go away.
struct CallbackOwner {
  int activeFrames = 0;
};

class Machine {
 public:
  explicit Machine(const MachineConfig& config = {});
  ~Machine();
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  const MachineConfig& config() const { return config_; }
  Memory memory;
  Registers regs;
  Pic pic;
  KeyboardController keyboard;
  Speaker speaker;
  Bios& bios() { return *bios_; }
  Dos& dos() { return *dos_; }

  // --- CPU ---
  void Int(u8 n);                       // software interrupt
  void CallFar(FarPtr target);          // far call to a procedure
  void CallAsInterrupt(FarPtr target);  // pushf with IF set, far call: chaining to an old handler
  void Cli() { regs.SetFlag(kInterrupt, false); }
  void Sti() { regs.SetFlag(kInterrupt, true); }
  bool InterruptsEnabled() const { return regs.Flag(kInterrupt); }
  void Push(u16 value);
  u16 Pop();
  // Sets a flag in the flags word that the running interrupt handler will return with.
  void SetReturnFlag(u16 flag, bool on);
  int InterruptDepth() const { return depth_; }

  // --- callbacks ---
  void Bind(FarPtr address, CallbackOwner* owner, std::function<void()> fn);
  void UnbindOwner(const CallbackOwner* owner);
  bool IsBound(FarPtr address) const;

  // --- ports ---
  u8 In(u16 port);
  void Out(u16 port, u8 value);

  // --- time ---
  int64_t NowNs() const;
  void BusPoint();
  // A poll that found nothing new: after enough of them in a row the machine is only waiting,
  // and time moves on to the next event (virtual) or the host sleeps until then (real).
  enum class PollKind { kKeyStatus, kTick, kPort };
  void NotePoll(PollKind kind, u32 result);
  // The foreground program computes for a while without calling anybody.
  void Compute(int64_t ns);
  // Runs the machine for a stretch of time with the foreground doing nothing but compute.
  void RunFor(int64_t ns) { Compute(ns); }
  void SetEventSource(EventSource* source) { eventSource_ = source; }
  // Real time only: a stretch of the wall clock that the machine does not live through (its host
  // was stopped); the modelled clock goes on from where it was.
  void SkipRealTime(int64_t ns) { realStartNs_ += ns; }
  // The time of the n-th timer interrupt since power on: 65536 counts of the 1193182 Hz clock.
  static int64_t TickTimeNs(uint64_t n) {
    return int64_t(n * 65536000000ULL / Speaker::kTimerHz) * 1000;  // microsecond steps, no drift
  }
  uint64_t TicksDelivered() const { return ticksDelivered_; }

  // --- video hardware ---
  bool BlinkEnabled() const;
  u8 cgaModeRegister() const { return cgaModeRegister_; }
  void set_attributeBlink(bool on) { attributeBlink_ = on; }
  u16 VideoSegment() const;  // of the current mode: B000h for mode 7, else B800h

 private:
  void Dispatch(FarPtr target, bool pushFlags);
  void DeliverInterrupts();
  void Idle();
  void AdvanceTimer();

  struct Callback {
    CallbackOwner* owner;
    std::shared_ptr<std::function<void()>> fn;
  };

  MachineConfig config_;
  std::unique_ptr<Bios> bios_;
  std::unique_ptr<Dos> dos_;
  std::unordered_map<u32, Callback> callbacks_;
  EventSource* eventSource_ = nullptr;
  int depth_ = 0;
  u32 frameStack_[64] = {};
  int64_t virtualNs_ = 0;
  int64_t realStartNs_ = 0;
  uint64_t ticksDelivered_ = 0;
  int spinCount_ = 0;
  u32 lastPollResult_[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
  bool delivering_ = false;
  u8 cgaModeRegister_ = 0x29;
  u8 port61_ = 0;
  bool attributeBlink_ = true;
};

}  // namespace pc
