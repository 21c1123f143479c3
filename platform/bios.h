// The BIOS: power-on set-up of the vector table and the data area, and the services the model
// offers: the timer interrupt (08h), the keyboard interrupt (09h), video (10h), keyboard (16h)
// and time of day (1Ah). Each is a native handler bound in the BIOS segment.
#pragma once

#include "platform/machine.h"

namespace pc {

class Bios : public CallbackOwner {
 public:
  static constexpr u16 kSegment = 0xF000;
  // The handler that does nothing but return, where unused vectors point.
  static constexpr FarPtr kDummyIret{kSegment, 0xFF53};

  explicit Bios(Machine& machine) : m_(machine) {}
  void PowerOn();

  // Keyboard buffer access for tests and tools.
  bool KeyBufferEmpty() const;
  int KeyBufferCount() const;

 private:
  void Timer08();
  void Keyboard09();
  void Video10();
  void Keyboard16();
  void Time1A();
  // n ticks added to the count at 0040:006C, past midnight as often as they reach it.
  void CountTicks(uint64_t n);

  void SetMode(u8 mode);
  void Teletype(u8 c);
  void SetAttributeBlink(bool on);
  bool StoreKey(u16 word);
  void Beep();
  // Takes the next word that the function may return, or returns false when there is none.
  bool PeekKey(bool extended, u16& word, bool remove);

  Machine& m_;
};

}  // namespace pc
