// The tick clock, the speaker, number texts and the random generator.
#include "toolkit/toolkit.h"

namespace kestrilo {

u8 Toolkit::ReadTickByte() {
  pc_.regs.set_ah(0x00);
  pc_.Int(0x1A);
  return pc_.regs.dl();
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
  const u16 count = u16(pc::Speaker::kTimerHz / hz);
  pc_.Out(0x43, 0xB6);
  pc_.Out(0x42, u8(count));
  pc_.Out(0x42, u8(count >> 8));
  pc_.Out(0x61, u8(pc_.In(0x61) | 3));
}

void Toolkit::NoSound() {
  pc_.Out(0x61, u8(pc_.In(0x61) & ~3));
}

void Toolkit::ErrorBeep() {
  Sound(500);
  WaitMs(50);
  Sound(250);
  WaitMs(100);
  NoSound();
}

std::string Toolkit::NumText(u16 value) {
  std::string text = std::to_string(value);
  for (char& c : text) {
    if (c == '0') c = 'O';
  }
  return text;
}

u16 Toolkit::Random(u16 n) {
  // A 32-bit linear congruential generator; the high bits scaled to the range are uniform.
  randomSeed = randomSeed * 134775813u + 1u;
  return u16((uint64_t(randomSeed) * n) >> 32);
}

void Toolkit::Randomize() {
  pc_.regs.set_ah(0x2C);
  pc_.Int(0x21);
  randomSeed = (uint32_t(pc_.regs.cx) << 16) | pc_.regs.dx;
}

}  // namespace kestrilo
