#include "platform/machine.h"

#include <chrono>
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

int64_t WallNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string Hex(FarPtr p) {
  char text[16];
  std::snprintf(text, sizeof text, "%04X:%04X", p.segment, p.offset);
  return text;
}

}  // namespace

Machine::Machine(const MachineConfig& config) : config_(config) {
  realStartNs_ = WallNs();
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
  if (depth_ == 0) dos_->ReapFreedPrograms();
}

void Machine::Fault(const char* message) {
  throw MachineFault(std::string("program fault: ") + message);
}

u8 Machine::In(u16 port) {
  BusPoint();
  switch (port) {
    case 0x20:
      return 0;
    case 0x21:
      return pic.mask();
    case 0x60:
      return keyboard.ReadData();
    case 0x61:
      return port61_;
    case 0x3DA: {
      const u8 status = u8((NowNs() / 1000) & 0x09);
      NotePoll(PollKind::kPort, status);
      return status;
    }
    default:
      return 0xFF;
  }
}

void Machine::Out(u16 port, u8 value) {
  BusPoint();
  switch (port) {
    case 0x20:
      if (value == 0x20) pic.EndOfInterrupt();
      break;
    case 0x21:
      pic.set_mask(value);
      break;
    case 0x42:
      speaker.WriteCount(value, NowNs());
      break;
    case 0x43:
      speaker.WriteControl(value);
      break;
    case 0x61:
      if ((value & 0x80) && !(port61_ & 0x80)) keyboard.Acknowledge();
      port61_ = value;
      speaker.WritePort61(value, NowNs());
      break;
    case 0x3D8:
      cgaModeRegister_ = value;
      break;
    default:
      break;
  }
}

int64_t Machine::NowNs() const {
  return config_.time == TimeMode::kVirtual ? virtualNs_ : WallNs() - realStartNs_;
}

uint64_t Machine::TicksBy(int64_t nowNs) {
  if (nowNs < TickTimeNs(1)) return 0;
  // A first guess from the rate, then exact by the tick times themselves.
  uint64_t n = uint64_t(double(nowNs) / (65536e9 / Speaker::kTimerHz));
  while (n > 0 && TickTimeNs(n) > nowNs) --n;
  while (TickTimeNs(n + 1) <= nowNs) ++n;
  return n;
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

bool Machine::CountQuietTicks(int64_t limitNs, bool idleCalls) {
  // Real time counts what piled up when the host wakes (AdvanceTimer), never ahead of the clock.
  if (config_.time != TimeMode::kVirtual) return false;
  if (eventSource_) limitNs = std::min(limitNs, eventSource_->NextEventNs());
  if (limitNs == INT64_MAX || limitNs <= NowNs()) return false;
  // The last tick strictly before the limit is left to be delivered as usual.
  const uint64_t before = TicksBy(limitNs - 1);
  if (before < ticksDelivered_ + 2 || !TickDeliverableAtOnce()) return false;
  QuietTick counts[kMaxFrames];
  int countCount = 0;
  if (!TicksQuiet(idleCalls, counts, countCount)) return false;
  const uint64_t n = before - 1 - ticksDelivered_;
  for (int i = 0; i < countCount; ++i) counts[i].count(counts[i].context, n);
  ticksDelivered_ += n;
  timePolled_ = false;
  virtualNs_ = std::max(virtualNs_, TickTimeNs(ticksDelivered_));
  return true;
}

void Machine::AdvanceTimer() {
  const int64_t now = NowNs();
  // Ticks that piled up while the host slept (real time) are counted as they would have been, as
  // long as nothing could see them.
  if (TickTimeNs(ticksDelivered_ + 2) <= now && TickDeliverableAtOnce()) {
    QuietTick counts[kMaxFrames];
    int countCount = 0;
    if (TicksQuiet(false, counts, countCount)) {
      const uint64_t n = TicksBy(now) - 1 - ticksDelivered_;
      for (int i = 0; i < countCount; ++i) counts[i].count(counts[i].context, n);
      ticksDelivered_ += n;
    }
  }
  while (TickTimeNs(ticksDelivered_ + 1) <= now) {
    timePolled_ = false;
    ++ticksDelivered_;
    pic.Raise(0);
    // A machine that fell far behind (a stopped host) catches up with one interrupt.
    if (TickTimeNs(ticksDelivered_ + 1) <= now - 1000000000) {
      ticksDelivered_ = uint64_t(now / TickTimeNs(1));
    }
  }
}

void Machine::BusPoint() {
  if (config_.time == TimeMode::kVirtual) virtualNs_ += config_.busPointNs;
  AdvanceTimer();
  if (eventSource_) eventSource_->RunDue(NowNs());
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
  const int enough = config_.time == TimeMode::kVirtual ? kSpinPollsVirtual : kSpinPollsReal;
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
  int64_t next = TickTimeNs(ticksDelivered_ + 1);
  if (!timePolled_) {
    if (config_.time == TimeMode::kVirtual) {
      CountQuietTicks(INT64_MAX, true);
      next = TickTimeNs(ticksDelivered_ + 1);
    } else if (TickDeliverableAtOnce()) {
      QuietTick counts[kMaxFrames];
      int countCount = 0;
      if (TicksQuiet(true, counts, countCount)) next = INT64_MAX;
    }
  }
  if (eventSource_) next = std::min(next, eventSource_->NextEventNs());
  if (config_.time == TimeMode::kVirtual) {
    if (next > virtualNs_) virtualNs_ = next;
  } else if (eventSource_) {
    eventSource_->WaitUntil(next);
  }
  BusPoint();
}

void Machine::Compute(int64_t ns) {
  const int64_t end = NowNs() + ns;
  while (NowNs() < end) {
    if (config_.time == TimeMode::kVirtual && keyboard.Idle() && pic.Pending() < 0) {
      CountQuietTicks(end);
      int64_t next = TickTimeNs(ticksDelivered_ + 1);
      if (eventSource_) next = std::min(next, eventSource_->NextEventNs());
      virtualNs_ = std::max(virtualNs_, std::min(next, end) - config_.busPointNs);
    }
    BusPoint();
  }
}

bool Machine::BlinkEnabled() const {
  switch (config_.adapter) {
    case Adapter::kCga:
    case Adapter::kMcga:
      return (cgaModeRegister_ & 0x20) != 0;
    case Adapter::kEga:
    case Adapter::kVga:
      return attributeBlink_;
    case Adapter::kMda:
      return true;
  }
  return true;
}

u16 Machine::VideoSegment() const {
  return memory.Read8(bda::kSegment, bda::kVideoMode) == 7 ? bda::kMonoVideo : bda::kColourVideo;
}

}  // namespace pc
