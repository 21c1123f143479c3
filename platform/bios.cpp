#include "platform/bios.h"

#include "platform/bios_data.h"
#include "platform/keyboard_table.h"

namespace pc {

namespace {

constexpr u16 kTimerEntry = 0xFEA5;
constexpr u16 kKeyboardEntry = 0xE987;
constexpr u16 kVideoEntry = 0xF065;
constexpr u16 kKeyboardServiceEntry = 0xE82E;
constexpr u16 kTimeEntry = 0xFE6E;
constexpr u8 kPauseHeld = 0x08;  // in the shift flags at 0040:0018

}  // namespace

void Bios::PowerOn() {
  Memory& mem = m_.memory;
  // This loop has to come before the bind calls, which replace five of these vectors.
  for (int n = 0; n < 0x20; ++n) WriteVector(mem, u8(n), kDummyIret);
  m_.Bind(kDummyIret, this, [] {});
  // The vector and the binding must name the same address: one sends the interrupt there, the
  // other says which method runs there.
  auto bind = [&](u8 vector, u16 offset, void (Bios::*fn)()) {
    const FarPtr at{kSegment, offset};
    WriteVector(mem, vector, at);
    m_.Bind(at, this, [this, fn] { (this->*fn)(); });
  };
  bind(0x08, kTimerEntry, &Bios::Timer08);
  bind(0x09, kKeyboardEntry, &Bios::Keyboard09);
  bind(0x10, kVideoEntry, &Bios::Video10);
  bind(0x16, kKeyboardServiceEntry, &Bios::Keyboard16);
  bind(0x1A, kTimeEntry, &Bios::Time1A);
  // A tick does nothing here but count, midnight included, and pass on to INT 1Ch; the handler
  // that only returns does nothing at all. So ticks can be counted in a batch while nothing that
  // the program hooked sees them.
  const auto always = [](void*) { return true; };
  m_.SetQuietTick(kDummyIret, QuietTick{nullptr, always, nullptr, nullptr});
  // Vector 1Ch is read afresh whenever the lambda runs, so a hook that a program installs later is
  // noticed.
  m_.SetQuietTick(
      FarPtr{kSegment, kTimerEntry},
      QuietTick{this, always,
                [](void* bios) { return ReadVector(static_cast<Bios*>(bios)->m_.memory, 0x1C); },
                [](void* bios, uint64_t n) { static_cast<Bios*>(bios)->CountTicks(n); }});

  const auto& cfg = m_.config();
  const bool mono = cfg.videoMode == 7;
  u16 equipment = 0x0021;  // a diskette drive, a maths-less CPU, 80x25 colour
  // Bits 4-5 give the initial video mode: 11b for monochrome makes the word 0031h, 10b for 80x25
  // colour leaves it at 0021h.
  if (mono || cfg.adapter == Adapter::kMda)
    equipment |= 0x0030;
  else
    equipment = u16((equipment & ~0x0030) | 0x0020);
  mem.Write16(bda::kSegment, bda::kEquipment, equipment);
  // Equal head and tail mean an empty buffer.
  mem.Write16(bda::kSegment, bda::kBufferHead, bda::kBufferStart);
  mem.Write16(bda::kSegment, bda::kBufferTail, bda::kBufferStart);
  mem.Write8(bda::kSegment, bda::kKeyboardFlags3, 0x10);  // enhanced keyboard
  mem.Write16(bda::kSegment, bda::kTickCount, u16(cfg.startTicks));
  mem.Write16(bda::kSegment, bda::kTickCount + 2, u16(cfg.startTicks >> 16));
  mem.Write16(bda::kSegment, bda::kCursorShape, 0x0607);
  SetMode(cfg.videoMode);
}

bool Bios::KeyBufferEmpty() const {
  return KeyBufferCount() == 0;
}

int Bios::KeyBufferCount() const {
  const Memory& mem = m_.memory;
  const int head = mem.Read16(bda::kSegment, bda::kBufferHead);
  const int tail = mem.Read16(bda::kSegment, bda::kBufferTail);
  // Adding 32 keeps the difference positive once the tail has wrapped: a tail 26 bytes below the
  // head gives 6 bytes, which is three keys.
  return ((tail - head + 32) % 32) / 2;
}

// The sum is kept in 64 bits, so a large batch cannot overflow before it is reduced to a time of
// day. With n = 0 even a count past the day stays as it is.
void Bios::CountTicks(uint64_t n) {
  Memory& mem = m_.memory;
  uint64_t ticks = mem.Read16(bda::kSegment, bda::kTickCount) |
                   u32(mem.Read16(bda::kSegment, bda::kTickCount + 2)) << 16;
  if (n == 0) return;
  if (ticks >= bda::kTicksPerDay) {  // a count set past the day starts again at its next tick
    ticks = 0;
    --n;
    mem.Write8(bda::kSegment, bda::kMidnight, 1);
  }
  ticks += n;
  // From the last tick of a day, n = 1 reaches kTicksPerDay exactly, which leaves count 0 with the
  // flag set. The modulo also covers a batch of several days.
  if (ticks >= bda::kTicksPerDay) {
    ticks %= bda::kTicksPerDay;
    mem.Write8(bda::kSegment, bda::kMidnight, 1);  // a flag, not a count of midnights
  }
  mem.Write16(bda::kSegment, bda::kTickCount, u16(ticks));
  mem.Write16(bda::kSegment, bda::kTickCount + 2, u16(ticks >> 16));
}

// The count moves before INT 1Ch, so a hook there reads the new time. The end of interrupt goes to
// port 20h only after the hook has returned, with interrupts off again.
void Bios::Timer08() {
  m_.Sti();
  CountTicks(1);
  m_.Int(0x1C);
  m_.Cli();
  m_.Out(0x20, 0x20);
}

bool Bios::StoreKey(u16 word) {
  Memory& mem = m_.memory;
  const u16 tail = mem.Read16(bda::kSegment, bda::kBufferTail);
  const u16 next = bda::NextInKeyBuffer(tail);
  if (next == mem.Read16(bda::kSegment, bda::kBufferHead)) {
    Beep();  // the buffer is full: the key is lost, as on a PC
    return false;
  }
  mem.Write16(bda::kSegment, tail, word);
  mem.Write16(bda::kSegment, bda::kBufferTail, next);
  return true;
}

void Bios::Beep() {
  // A short click of the speaker; the log shows it.
  m_.Out(0x43, 0xB6);
  // The divisor 0533h goes out low byte first, as mode byte B6h requires; 1193182 / 1331 is a tone
  // of about 896 Hz.
  m_.Out(0x42, 0x33);
  m_.Out(0x42, 0x05);
  const u8 gate = m_.In(0x61);
  m_.Out(0x61, u8(gate | 3));
  // Bits 0 and 1 end up clear even if they were set on entry, so a tone that was already sounding
  // stops as well.
  m_.Out(0x61, u8(gate & ~3));
}

void Bios::Keyboard09() {
  Memory& mem = m_.memory;
  const u8 scan = m_.In(0x60);
  u8 flags = mem.Read8(bda::kSegment, bda::kShiftFlags);
  u8 held = mem.Read8(bda::kSegment, bda::kShiftFlags2);
  u8 flags3 = mem.Read8(bda::kSegment, bda::kKeyboardFlags3);
  auto finish = [&] {
    mem.Write8(bda::kSegment, bda::kShiftFlags, flags);
    mem.Write8(bda::kSegment, bda::kShiftFlags2, held);
    mem.Write8(bda::kSegment, bda::kKeyboardFlags3, flags3);
    m_.Cli();
    m_.Out(0x20, 0x20);
  };
  if (scan == 0xE0 || scan == 0xE1) {
    flags3 = u8((flags3 & ~3) | (scan == 0xE0 ? 2 : 1));
    return finish();
  }
  const bool e0 = flags3 & 2;
  const bool release = scan & 0x80;
  const u8 code = scan & 0x7F;
  const bool shiftKey = code == MakeOf(Key::kLCtrl) || code == MakeOf(Key::kLAlt) ||
                        code == MakeOf(Key::kLShift) || code == MakeOf(Key::kRShift);
  if (flags3 & 1) {
    // After E1h: Pause sends E1 1D 45 on its press and E1 9D C5 on its release. A Ctrl, Alt or
    // Shift byte belongs to the sequence and is thrown away with the E1h still pending, also a
    // Ctrl release that comes between the two halves. 45h starts the pause; any other byte,
    // C5h included, is thrown away and ends the sequence.
    if (shiftKey) return finish();
    flags3 &= u8(~1);
    if (scan != MakeOf(Key::kNumLock) || (held & kPauseHeld)) return finish();
    // The pause: the end of interrupt goes out first, so that the keyboard's next interrupts
    // come in while the BIOS waits here, until the make code of a key that is not a shift key
    // ends it. The interrupted program waits meanwhile.
    held |= kPauseHeld;
    finish();
    m_.Sti();
    while (mem.Read8(bda::kSegment, bda::kShiftFlags2) & kPauseHeld) {
      m_.BusPoint();
      m_.NotePoll(Machine::PollKind::kKeyStatus, 0);
    }
    return;
  }
  flags3 &= u8(~3);

  // Fake shifts around grey keys.
  if (e0 && (code == MakeOf(Key::kLShift) || code == MakeOf(Key::kRShift))) return finish();

  // Ctrl and Alt count as held while either the left or the right one is down.
  auto modifier = [&](u8 flagBit, u8 leftHeldBit, u8 rightBit) {
    u8& place = e0 ? flags3 : held;
    const u8 bit = e0 ? rightBit : leftHeldBit;
    place = release ? u8(place & ~bit) : u8(place | bit);
    if ((held & leftHeldBit) || (flags3 & rightBit))
      flags |= flagBit;
    else
      flags &= u8(~flagBit);
  };
  switch (code) {
    case MakeOf(Key::kLShift):
      if (release)
        flags &= u8(~bda::kLeftShift);
      else
        flags |= bda::kLeftShift;
      return finish();
    case MakeOf(Key::kRShift):
      if (release)
        flags &= u8(~bda::kRightShift);
      else
        flags |= bda::kRightShift;
      return finish();
    case MakeOf(Key::kLCtrl):  // and the right one, after E0h
      modifier(bda::kCtrl, 0x01, 0x04);
      return finish();
    case MakeOf(Key::kLAlt): {
      modifier(bda::kAlt, 0x02, 0x08);
      const u8 typed = mem.Read8(bda::kSegment, bda::kAltKeypad);
      if (release && !(flags & bda::kAlt) && typed) {
        mem.Write8(bda::kSegment, bda::kAltKeypad, 0);
        StoreKey(typed);
      }
      return finish();
    }
    case MakeOf(Key::kCapsLock):
    case MakeOf(Key::kNumLock):
    case MakeOf(Key::kScrollLock): {
      if (code == MakeOf(Key::kScrollLock) && e0) {  // Ctrl+Break
        if (!release) {
          mem.Write16(bda::kSegment, bda::kBufferHead, bda::kBufferStart);
          mem.Write16(bda::kSegment, bda::kBufferTail, bda::kBufferStart);
          StoreKey(0x0000);
          mem.Write8(bda::kSegment, bda::kBreakFlag, 0x80);
          finish();
          m_.Int(0x1B);
          return;
        }
        return finish();
      }
      // Ctrl+NumLock is Pause on old boards.
      if (code == MakeOf(Key::kNumLock) && (flags & bda::kCtrl) && !e0) return finish();
      const u8 bit = code == MakeOf(Key::kCapsLock)  ? bda::kCapsLock
                     : code == MakeOf(Key::kNumLock) ? bda::kNumLock
                                                     : bda::kScrollLock;
      if (!release) {
        if (!(held & bit)) flags ^= bit;  // a typematic repeat does not toggle again
        held |= bit;
      } else {
        held &= u8(~bit);
      }
      return finish();
    }
    default:
      break;
  }
  if (release) return finish();
  if (held & kPauseHeld) {  // the key that ends a pause is thrown away
    held &= u8(~kPauseHeld);
    return finish();
  }

  // After an E0 prefix a key without a grey twin counts as itself: a prefix whose own byte was
  // taken away by a hook before the BIOS saw it must not cost the next key.
  const KeyRow* row = FindKeyRow(e0, code);
  if (!row && e0) row = FindKeyRow(false, code);
  if (!row) return finish();

  const bool shift = flags & (bda::kLeftShift | bda::kRightShift);
  KeyState state = kStateNormal;
  if (flags & bda::kAlt) {
    state = kStateAlt;
    if (row->keypad && row->key != Key::kKpDot) {  // Alt with a digit typed on the keypad
      const u8 digit = u8(row->words[kStateShift] & 0x0F);
      const u8 typed = mem.Read8(bda::kSegment, bda::kAltKeypad);
      mem.Write8(bda::kSegment, bda::kAltKeypad, u8(typed * 10 + digit));
      return finish();
    }
  } else if (flags & bda::kCtrl) {
    state = kStateCtrl;
  } else if (row->keypad) {
    state = (bool(flags & bda::kNumLock) != shift) ? kStateShift : kStateNormal;
  } else if (row->letter) {
    state = (bool(flags & bda::kCapsLock) != shift) ? kStateShift : kStateNormal;
  } else if (shift) {
    state = kStateShift;
  }
  u16 word = row->words[state];
  if (word == kNoWord) return finish();
  if ((row->key == Key::kGreyInsert || (row->key == Key::kKp0 && state == kStateNormal)) &&
      state != kStateAlt && state != kStateCtrl) {
    flags ^= bda::kInsert;
  }
  if ((row->extendedOnly & (1 << state)) && (word & 0xFF) == 0) word = u16(word | 0xF0);
  StoreKey(word);
  finish();
}

bool Bios::PeekKey(bool extended, u16& word, bool remove) {
  Memory& mem = m_.memory;
  for (;;) {
    const u16 head = mem.Read16(bda::kSegment, bda::kBufferHead);
    if (head == mem.Read16(bda::kSegment, bda::kBufferTail)) return false;
    word = mem.Read16(bda::kSegment, head);
    const u8 ah = u8(word >> 8), al = u8(word);
    bool discard = false;
    if (extended) {
      if (al == 0xF0 && ah != 0) word = u16(ah << 8);
    } else if (al == 0xF0 && ah != 0) {
      discard = true;
    } else if (ah == 0xE0) {
      word = u16(((al == 0x0D || al == 0x0A) ? 0x1C00 : 0x3500) | al);
    } else if (al == 0xE0 && ah != 0) {
      word = u16(ah << 8);
    }
    if (discard || remove) {
      mem.Write16(bda::kSegment, bda::kBufferHead, bda::NextInKeyBuffer(head));
    }
    if (!discard) return true;
  }
}

void Bios::Keyboard16() {
  Registers& r = m_.regs;
  const u8 fn = r.ah();
  switch (fn) {
    case 0x00:
    case 0x10: {
      u16 word;
      // The key that ends this wait arrives through the keyboard interrupt, which could not get in
      // with interrupts off.
      m_.Sti();
      while (!PeekKey(fn == 0x10, word, true)) {
        m_.BusPoint();
        m_.NotePoll(Machine::PollKind::kKeyStatus, 0);
      }
      r.ax = word;
      return;
    }
    case 0x01:
    case 0x11: {
      u16 word = 0;
      const bool waiting = PeekKey(fn == 0x11, word, false);
      // With no key waiting AX stays as it was, and the zero flag alone carries the answer.
      if (waiting) r.ax = word;
      m_.SetReturnFlag(kZero, !waiting);
      // The head's place counts too: the same word again after a read is the next key (a run of
      // one repeated character), not a program that waits for something to change.
      const u32 head = m_.memory.Read16(bda::kSegment, bda::kBufferHead);
      // Bit 16 marks a waiting key, so even the word 0000h that Ctrl+Break stores differs from the
      // 0 of an empty buffer.
      m_.NotePoll(Machine::PollKind::kKeyStatus, waiting ? head << 17 | 0x10000u | word : 0);
      return;
    }
    case 0x02:
    case 0x12:
      r.set_al(m_.memory.Read8(bda::kSegment, bda::kShiftFlags));
      if (fn == 0x12) r.set_ah(m_.memory.Read8(bda::kSegment, bda::kShiftFlags2));
      return;
    default:
      return;
  }
}

void Bios::Time1A() {
  Registers& r = m_.regs;
  Memory& mem = m_.memory;
  switch (r.ah()) {
    case 0x00:
      r.dx = mem.Read16(bda::kSegment, bda::kTickCount);
      r.cx = mem.Read16(bda::kSegment, bda::kTickCount + 2);
      // Reading the time also uses up the midnight flag, so only the first caller after midnight
      // sees it set.
      r.set_al(mem.Read8(bda::kSegment, bda::kMidnight));
      mem.Write8(bda::kSegment, bda::kMidnight, 0);
      m_.NotePoll(Machine::PollKind::kTick, r.dx);
      return;
    case 0x01:
      // The count is taken without a range check; CountTicks brings one past the end of the day
      // back to 0 at the next tick.
      mem.Write16(bda::kSegment, bda::kTickCount, r.dx);
      mem.Write16(bda::kSegment, bda::kTickCount + 2, r.cx);
      mem.Write8(bda::kSegment, bda::kMidnight, 0);
      return;
    default:
      return;
  }
}

void Bios::SetMode(u8 mode) {
  Memory& mem = m_.memory;
  mem.Write8(bda::kSegment, bda::kVideoMode, mode);
  mem.Write16(bda::kSegment, bda::kColumns, mode <= 1 ? 40 : 80);
  mem.Write16(bda::kSegment, bda::kCursorPage0, 0);
  // Only text modes clear video memory; graphics modes leave its contents alone.
  const bool text = mode <= 3 || mode == 7;
  if (text) {
    const u32 base = FarPtr{mode == 7 ? bda::kMonoVideo : bda::kColourVideo, 0}.Linear();
    for (u32 i = 0; i < 0x4000; i += 2) {
      mem.Write8(base + i, ' ');
      mem.Write8(base + i + 1, 0x07);
    }
  }
  static constexpr u8 kCgaModeValues[8] = {0x2C, 0x28, 0x2D, 0x29, 0x2A, 0x2E, 0x1E, 0x29};
  const u8 modeRegister = mode < 8 ? kCgaModeValues[mode] : 0x29;
  // The CGA's mode register cannot be read back, so this copy is where a program can find its
  // value.
  mem.Write8(bda::kSegment, bda::kCrtModeRegister, modeRegister);
  m_.Out(0x3D8, modeRegister);
  SetAttributeBlink(true);
}

void Bios::SetAttributeBlink(bool on) {
  // Index 10h with the palette left to the screen (bit 5), then the mode control value: text,
  // blinking or bright backgrounds.
  m_.Out(VideoRegisters::kAttribute, 0x20 | VideoRegisters::kAttributeModeControl);
  // Index and value go to the same port, so their order matters.
  m_.Out(VideoRegisters::kAttribute, on ? VideoRegisters::kAttributeBlink : 0x00);
}

void Bios::Teletype(u8 c) {
  Memory& mem = m_.memory;
  const u16 seg = m_.VideoSegment();
  u16 pos = mem.Read16(bda::kSegment, bda::kCursorPage0);
  // The cursor word has the row in its high byte and the column in its low byte.
  int col = pos & 0xFF, row = pos >> 8;
  switch (c) {
    case '\r':
      col = 0;
      break;
    case '\n':
      ++row;
      break;
    case '\b':
      if (col > 0) --col;
      break;
    case 7:
      Beep();
      break;
    default:
      // Only the character is written; the cell keeps its attribute.
      mem.Write8(seg, u16(row * 160 + col * 2), c);
      if (++col >= 80) {
        col = 0;
        ++row;
      }
  }
  // A line feed on row 24 or a wrap at its end leads here. Rows 1-24 move up by one, the last is
  // blanked, and a cursor set further down also returns to row 24.
  if (row >= 25) {
    const u32 base = FarPtr{seg, 0}.Linear();
    mem.Copy(base, base + 160, 24 * 160);
    for (int i = 0; i < 80; ++i) {
      mem.Write8(base + 24 * 160 + i * 2, ' ');
      mem.Write8(base + 24 * 160 + i * 2 + 1, 0x07);
    }
    row = 24;
  }
  mem.Write16(bda::kSegment, bda::kCursorPage0, u16(row << 8 | col));
}

void Bios::Video10() {
  Registers& r = m_.regs;
  Memory& mem = m_.memory;
  const Adapter adapter = m_.config().adapter;
  const bool egaOrLater = adapter == Adapter::kEga || adapter == Adapter::kVga;
  switch (r.ah()) {
    case 0x00:
      // Bit 7 is not part of the mode number, so 83h sets mode 3.
      SetMode(r.al() & 0x7F);
      return;
    case 0x01:
      mem.Write16(bda::kSegment, bda::kCursorShape, r.cx);
      return;
    case 0x02:
      // Only page 0 has a cursor: setting it on another page is ignored, and function 03h reports
      // position 0 there.
      if (r.bh() == 0) mem.Write16(bda::kSegment, bda::kCursorPage0, r.dx);
      return;
    case 0x03:
      r.dx = r.bh() == 0 ? mem.Read16(bda::kSegment, bda::kCursorPage0) : 0;
      r.cx = mem.Read16(bda::kSegment, bda::kCursorShape);
      return;
    case 0x0E:
      Teletype(r.al());
      return;
    case 0x0F:
      r.set_al(mem.Read8(bda::kSegment, bda::kVideoMode));
      r.set_ah(u8(mem.Read16(bda::kSegment, bda::kColumns)));
      r.set_bh(0);
      return;
    case 0x10:
      if (r.al() == 0x03 && egaOrLater) SetAttributeBlink(r.bl() != 0);
      return;
    case 0x12:
      // On older adapters BL stays 10h, which is how programs tell that no EGA is present.
      if (r.bl() == 0x10 && egaOrLater) {
        r.set_bh(mem.Read8(bda::kSegment, bda::kVideoMode) == 7 ? 1 : 0);
        r.set_bl(3);
        r.cx = 0x0009;
      }
      return;
    case 0x1A:
      // AL returns 1Ah only when the function is supported. BL then names the display: 0Ch for
      // MCGA colour, 07h for VGA monochrome, 08h for VGA colour.
      if (r.al() == 0x00 && (adapter == Adapter::kVga || adapter == Adapter::kMcga)) {
        r.set_al(0x1A);
        if (adapter == Adapter::kMcga)
          r.set_bl(0x0C);
        else
          r.set_bl(mem.Read8(bda::kSegment, bda::kVideoMode) == 7 ? 0x07 : 0x08);
        r.set_bh(0);
      }
      return;
    default:
      return;
  }
}

}  // namespace pc
