#include "platform/machine.h"

#include <cstdio>

#include "platform/bios.h"
#include "platform/dos.h"

namespace pc {

namespace {

// Polls in a row that see nothing new before the machine counts as waiting. In virtual time the
// count sets how fast the modelled CPU seems between two events; in real time a waiting program
// should cost next to nothing.
constexpr int kSpinPollsVirtual = 64;
constexpr int kSpinPollsReal = 8;

std::string Hex(FarPtr p) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", p.segment, p.offset);
  return text;
}

}  // namespace

Machine::Machine(const MachineConfig& config)
    : config_(config), board_(config.time, config.adapter) {
  regs.flags = 0x0202;
  bios_ = std::make_unique<Bios>(*this);
  dos_ = std::make_unique<Dos>(*this);
  bios_->PowerOn();
  dos_->Boot();
}

Machine::~Machine() = default;

void Machine::Push(u16 value) {
  regs.sp = u16(regs.sp - 2);
  memory.Write16(regs.ss, regs.sp, value);
}

u16 Machine::Pop() {
  const u16 value = memory.Read16(regs.ss, regs.sp);
  regs.sp = u16(regs.sp + 2);
  return value;
}

void Machine::Bind(FarPtr address, CallbackOwner* owner, std::function<void()> fn) {
  callbacks_[address.Linear()] = {owner, std::make_shared<std::function<void()>>(std::move(fn)),
                                  QuietTick{}};
}

void Machine::SetQuietTick(FarPtr handler, const QuietTick& rule) {
  const auto found = callbacks_.find(handler.Linear());
  if (found == callbacks_.end()) {
    throw MachineFault("quiet tick stated for " + Hex(handler) + ", where no handler is bound");
  }
  found->second.quietTick = rule;
}

void Machine::UnbindOwner(const CallbackOwner* owner) {
  std::erase_if(callbacks_, [owner](const auto& entry) { return entry.second.owner == owner; });
}

bool Machine::IsBound(FarPtr address) const {
  return callbacks_.contains(address.Linear());
}

void Machine::Int(u8 n) {
  BusPoint();
  Dispatch(ReadVector(memory, n), true);
}

void Machine::CallFar(FarPtr target) {
  Dispatch(target, false);
}

void Machine::CallAsInterrupt(FarPtr target) {
  const bool wasEnabled = InterruptsEnabled();
  Sti();
  Dispatch(target, true);
  regs.SetFlag(kInterrupt, wasEnabled);
}

template <class Call>
void Machine::WithBlock(Registers& block, Call call) {
  const Registers own = regs;
  const u16 flags = regs.flags;
  static_cast<Registers&>(regs) = block;
  regs.flags = flags;  // a call takes the flags the CPU has, not the block's
  call();
  block = regs;
  const u16 after = regs.flags;
  static_cast<Registers&>(regs) = own;
  regs.flags = after;
}

void Machine::Int(u8 n, Registers& r) {
  // The vector is read when the INT runs, after whatever the interrupt before it did.
  BusPoint();
  WithBlock(r, [&] { Dispatch(ReadVector(memory, n), true); });
  BusPoint();
}

void Machine::CallFar(FarPtr target, Registers& r) {
  BusPoint();
  WithBlock(r, [&] { Dispatch(target, false); });
  BusPoint();
}

void Machine::CallAsInterrupt(FarPtr target, Registers& r) {
  BusPoint();
  WithBlock(r, [&] { CallAsInterrupt(target); });
  BusPoint();
}

void Machine::SetReturnFlag(u16 flag, bool on) {
  if (depth_ == 0) throw MachineFault("SetReturnFlag outside an interrupt handler");
  const u32 at = frameStack_[depth_ - 1].at;
  u16 flags = memory.Read16(at + 4);
  flags = on ? u16(flags | flag) : u16(flags & ~flag);
  memory.Write16(at + 4, flags);
}

void Machine::Dispatch(FarPtr target, bool pushFlags) {
  auto found = callbacks_.find(target.Linear());
  if (found == callbacks_.end()) {
    throw MachineFault("call to " + Hex(target) + ", where no handler is bound");
  }
  Callback callback = found->second;  // the copy keeps the function alive if it unbinds itself
  if (depth_ >= kMaxFrames) {
    throw MachineFault("call to " + Hex(target) + " nested deeper than " +
                       std::to_string(kMaxFrames) + " frames");
  }
  if (pushFlags) Push(regs.flags);
  Push(regs.cs);
  Push(regs.ip);
  if (pushFlags) regs.flags = u16(regs.flags & ~(kInterrupt | kTrap));
  const u16 frameSs = regs.ss, frameSp = regs.sp;
  regs.cs = target.segment;
  regs.ip = target.offset;

  struct Frame {
    Machine& m;
    CallbackOwner* owner;
    Frame(Machine& machine, CallbackOwner* o, u32 at, bool flags) : m(machine), owner(o) {
      m.frameStack_[m.depth_] = {at, flags};
      ++m.depth_;
      if (owner) ++owner->activeFrames;
    }
    ~Frame() {
      --m.depth_;
      if (owner) --owner->activeFrames;
    }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;
  };
  {
    Frame frame(*this, callback.owner, FarPtr{frameSs, frameSp}.Linear(), pushFlags);
    (*callback.fn)();
  }

  if (regs.ss != frameSs || regs.sp != frameSp) {
    throw MachineFault("handler at " + Hex(target) + " returned with an unbalanced stack");
  }
  regs.ip = Pop();
  regs.cs = Pop();
  if (pushFlags) regs.flags = Pop();
  if (depth_ == 0 && outermostReturn_) outermostReturn_(outermostReturnContext_);
}

void Machine::Fault(const char* message) {
  throw MachineFault(std::string("program fault: ") + message);
}

u8 Machine::In(u16 port) {
  BusPoint();
  const u8 value = board_.In(port);
  // Reading the retrace bits is a way of reading the clock.
  if (port == VideoRegisters::kStatus) NotePoll(PollKind::kPort, value);
  return value;
}

void Machine::Out(u16 port, u8 value) {
  BusPoint();
  board_.Out(port, value);
}

int64_t Machine::NowNs() const {
  return board_.NowNs();
}

bool Machine::TickDeliverableAtOnce() const {
  // IF may be clear inside a BIOS service that polls for a key and returns at once; what counts
  // then is the flag its return restores.
  bool enabled = InterruptsEnabled();
  if (!enabled && depth_ > 0 && frameStack_[depth_ - 1].flags) {
    enabled = (memory.Read16(frameStack_[depth_ - 1].at + 4) & kInterrupt) != 0;
  }
  return enabled && keyboard.Idle() && pic.Pending() < 0 && !pic.InService(0) &&
         !(pic.mask() & 1) && !pic.Requested(0);
}

bool Machine::ChainQuiet(u8 vector, QuietTick* counts, int& countCount) const {
  FarPtr at = ReadVector(memory, vector);
  // A chain longer than this loops back on itself.
  for (int step = 0; step < kMaxFrames; ++step) {
    const auto found = callbacks_.find(at.Linear());
    if (found == callbacks_.end()) return false;
    const QuietTick& rule = found->second.quietTick;
    if (!rule.quiet || !rule.quiet(rule.context)) return false;
    if (rule.count) {
      if (!counts || countCount == kMaxFrames) return false;
      counts[countCount++] = rule;
    }
    if (!rule.passesTo) return true;
    at = rule.passesTo(rule.context);
  }
  return false;
}

bool Machine::TicksQuiet(bool idleCalls, QuietTick* counts, int& countCount) const {
  countCount = 0;
  if (!ChainQuiet(0x08, counts, countCount)) return false;
  // The rounds of a wait are not counted, so an idle handler that counts its calls is never
  // skipped.
  int none = 0;
  return !idleCalls || ChainQuiet(0x28, nullptr, none);
}

void Machine::CountTicks(const QuietTick* counts, int countCount, uint64_t n) {
  for (int i = 0; i < countCount; ++i) counts[i].count(counts[i].context, n);
  board_.pit.CountTicks(n);
  timePolled_ = false;
  tickDueSince_ = -1;
}

bool Machine::CountQuietTicks(int64_t limitNs, bool idleCalls) {
  // Real time counts what piled up when the host wakes (AdvanceTimer), never ahead of the clock.
  if (!board_.virtualTime()) return false;
  if (eventSource_) limitNs = std::min(limitNs, eventSource_->NextEventNs());
  if (limitNs == INT64_MAX || limitNs <= NowNs()) return false;
  // The last tick strictly before the limit is left to be delivered as usual.
  const uint64_t before = Pit::TicksBy(limitNs - 1);
  const uint64_t delivered = board_.pit.ticks();
  if (before < delivered + 2 || !TickDeliverableAtOnce()) return false;
  QuietTick counts[kMaxFrames];
  int countCount = 0;
  if (!TicksQuiet(idleCalls, counts, countCount)) return false;
  CountTicks(counts, countCount, before - 1 - delivered);
  board_.MoveTo(TickTimeNs(board_.pit.ticks()));
  return true;
}

bool Machine::PhaseReached(int64_t& dueSince) {
  if (config_.eventPhase <= 0) return true;
  if (dueSince < 0) dueSince = int64_t(busPoints_);
  if (int64_t(busPoints_) - dueSince < config_.eventPhase) return false;
  dueSince = -1;
  return true;
}

void Machine::AdvanceTimer() {
  const int64_t now = NowNs();
  if (TickTimeNs(board_.pit.ticks() + 1) > now) {
    tickDueSince_ = -1;
    return;
  }
  if (!PhaseReached(tickDueSince_)) return;
  // Ticks that piled up while the host slept (real time) are counted as they would have been, as
  // long as nothing could see them.
  if (TickTimeNs(board_.pit.ticks() + 2) <= now && TickDeliverableAtOnce()) {
    QuietTick counts[kMaxFrames];
    int countCount = 0;
    if (TicksQuiet(false, counts, countCount)) {
      CountTicks(counts, countCount, Pit::TicksBy(now) - 1 - board_.pit.ticks());
    }
  }
  if (board_.pit.Advance(now)) timePolled_ = false;
}

void Machine::RunDueEvents() {
  const int64_t now = NowNs();
  if (config_.eventPhase > 0) {
    if (eventSource_->NextEventNs() > now) {
      eventDueSince_ = -1;
      return;
    }
    if (!PhaseReached(eventDueSince_)) return;
  }
  eventSource_->RunDue(now);
}

void Machine::BusPoint() {
  ++busPoints_;
  if (board_.virtualTime()) board_.Step(config_.busPointNs);
  AdvanceTimer();
  if (eventSource_) RunDueEvents();
  keyboard.Service(pic);
  DeliverInterrupts();
}

void Machine::DeliverInterrupts() {
  while (InterruptsEnabled()) {
    const int irq = pic.Pending();
    if (irq < 0) return;
    pic.Acknowledge(irq);
    Dispatch(ReadVector(memory, u8(8 + irq)), true);
    keyboard.Service(pic);
  }
}

void Machine::NotePoll(PollKind kind, u32 result) {
  if (kind != PollKind::kKeyStatus) timePolled_ = true;
  u32& last = lastPollResult_[int(kind)];
  if (last != result) {
    last = result;
    spinCount_ = 0;
    return;
  }
  const int enough = board_.virtualTime() ? kSpinPollsVirtual : kSpinPollsReal;
  if (++spinCount_ < enough) return;
  spinCount_ = 0;
  Idle();
}

void Machine::Idle() {
  // Nothing can change what a waiting program sees before the next timer interrupt, the next
  // key byte or the next event of the outside world.
  if (!keyboard.Idle() || pic.Pending() >= 0) return;
  // A program that waits for a key and reads no clock sees no tick: while the ticks are quiet
  // they are counted up to the next event (virtual), or the host may sleep until its next event
  // and the ticks are counted when it wakes (real). Such a wait calls the idle interrupt on
  // every round (DOS's key reads, the prompt), so its handlers must be quiet too.
  int64_t next = TickTimeNs(board_.pit.ticks() + 1);
  if (!timePolled_) {
    if (board_.virtualTime()) {
      CountQuietTicks(INT64_MAX, true);
      next = TickTimeNs(board_.pit.ticks() + 1);
    } else if (TickDeliverableAtOnce()) {
      QuietTick counts[kMaxFrames];
      int countCount = 0;
      if (TicksQuiet(true, counts, countCount)) next = INT64_MAX;
    }
  }
  if (eventSource_) next = std::min(next, eventSource_->NextEventNs());
  if (board_.virtualTime()) {
    board_.MoveTo(next);
  } else if (eventSource_) {
    eventSource_->WaitUntil(next);
  }
  BusPoint();
}

void Machine::Compute(int64_t ns) {
  const int64_t end = NowNs() + ns;
  while (NowNs() < end) {
    if (board_.virtualTime() && keyboard.Idle() && pic.Pending() < 0) {
      CountQuietTicks(end);
      int64_t next = TickTimeNs(board_.pit.ticks() + 1);
      if (eventSource_) next = std::min(next, eventSource_->NextEventNs());
      board_.MoveTo(std::min(next, end) - config_.busPointNs);
    }
    BusPoint();
  }
}

u16 Machine::VideoSegment() const {
  return memory.Read8(bda::kSegment, bda::kVideoMode) == 7 ? bda::kMonoVideo : bda::kColourVideo;
}

}  // namespace pc
