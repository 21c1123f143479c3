// The tick clock, the speaker, number texts and the random generator.
#include "toolkit/toolkit.h"

namespace kestrilo {

namespace {
constexpr int kTimerHz = 1193182;  // the timer chip's input clock
}  // namespace

u8 Toolkit::ReadTickByte() {
  pc::Registers r;
  r.set_ah(0x00);
  bus_.Int(0x1A, r);
  return r.dl();
}

void Toolkit::WaitMs(u16 ms) {
  const int changes = ms / 55 + 1;
  for (int i = 0; i < changes; ++i) {
    const u8 t = ReadTickByte();
    while (ReadTickByte() == t) {
    }
  }
}

void Toolkit::Sound(int hz) {
  const u16 count = u16(kTimerHz / hz);
  bus_.Out(0x43, 0xB6);
  bus_.Out(0x42, u8(count));
  bus_.Out(0x42, u8(count >> 8));
  bus_.Out(0x61, u8(bus_.In(0x61) | 3));
}

void Toolkit::NoSound() {
  bus_.Out(0x61, u8(bus_.In(0x61) & ~3));
}

void Toolkit::ErrorBeep() {
  Sound(500);
  WaitMs(50);
  Sound(250);
  WaitMs(100);
  NoSound();
}

NumberText Toolkit::NumText(u16 value) {
  char digits[5];
  int count = 0;
  do {
    digits[count++] = char('0' + value % 10);
    value = u16(value / 10);
  } while (value != 0);
  NumberText text;
  while (count > 0) {
    const char c = digits[--count];
    text.Append(c == '0' ? 'O' : c);
  }
  return text;
}

u16 Toolkit::Random(u16 n) {
  // A 32-bit linear congruential generator; the high bits scaled to the range are uniform.
  randomSeed = randomSeed * 134775813u + 1u;
  return u16((uint64_t(randomSeed) * n) >> 32);
}

void Toolkit::Randomize() {
  pc::Registers r;
  r.set_ah(0x2C);
  bus_.Int(0x21, r);
  randomSeed = (uint32_t(r.cx) << 16) | r.dx;
}

Date Toolkit::Today() {
  pc::Registers r;
  r.set_ah(0x2A);
  bus_.Int(0x21, r);
  return Date{r.cx, r.dh(), r.dl()};
}

}  // namespace kestrilo
