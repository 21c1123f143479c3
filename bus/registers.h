// The registers a program loads before an INT or a far call and reads after it: the general and
// index registers, DS and ES, and the flags word the call returned with. In this order, 16 bits
// each, they are the block that the real-mode calls take (realpc/far_call.S).
#pragma once

#include "bus/types.h"

namespace pc {

enum Flag : u16 {
  kCarry = 0x0001,
  kZero = 0x0040,
  kTrap = 0x0100,
  kInterrupt = 0x0200,
};

struct Registers {
  u16 ax, bx, cx, dx, si, di, bp;
  u16 ds, es;
  u16 flags;

  // All zero. Every call builds a block of its own, and calling this one constructor takes less
  // code at each call than zeroing ten words there (the real-mode image stays small).
  [[gnu::noinline]] Registers()
      : ax(0), bx(0), cx(0), dx(0), si(0), di(0), bp(0), ds(0), es(0), flags(0x0002) {}

  u8 al() const { return u8(ax); }
  u8 ah() const { return u8(ax >> 8); }
  u8 bl() const { return u8(bx); }
  u8 bh() const { return u8(bx >> 8); }
  u8 cl() const { return u8(cx); }
  u8 ch() const { return u8(cx >> 8); }
  u8 dl() const { return u8(dx); }
  u8 dh() const { return u8(dx >> 8); }
  void set_al(u8 v) { ax = u16((ax & 0xFF00) | v); }
  void set_ah(u8 v) { ax = u16((ax & 0x00FF) | (v << 8)); }
  void set_bl(u8 v) { bx = u16((bx & 0xFF00) | v); }
  void set_bh(u8 v) { bx = u16((bx & 0x00FF) | (v << 8)); }
  void set_cl(u8 v) { cx = u16((cx & 0xFF00) | v); }
  void set_ch(u8 v) { cx = u16((cx & 0x00FF) | (v << 8)); }
  void set_dl(u8 v) { dx = u16((dx & 0xFF00) | v); }
  void set_dh(u8 v) { dx = u16((dx & 0x00FF) | (v << 8)); }
  bool Flag(u16 f) const { return (flags & f) != 0; }
  void SetFlag(u16 f, bool on) { flags = on ? u16(flags | f) : u16(flags & ~f); }
};

}  // namespace pc
