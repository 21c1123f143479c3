// INT 21h: the functions that the programs here call, each on the registers as DOS defines
// them.
#include "bus/mcb.h"
#include "bus/psp.h"
#include "platform/bios_data.h"
#include "platform/dos.h"

namespace pc {

// Dispatches on AH and leaves results in the machine's registers. The number is copied first
// because nested interrupts overwrite AH. Functions 31h and 4Ch leave by throwing Exit instead of
// returning.
void Dos::Int21() {
  Registers& r = m_.regs;
  Memory& mem = m_.memory;
  const u8 fn = r.ah();
  auto setCarry = [&](bool on) { m_.SetReturnFlag(kCarry, on); };
  auto keyWaiting = [&] {
    // The poll changes AX and the flags, so the caller's values are put back after ZF has been
    // read.
    const Registers saved = r;
    r.set_ah(0x01);
    m_.Int(0x16);
    const bool waiting = !r.Flag(kZero);
    r = saved;
    return waiting;
  };
  // These four leave the InDOS count alone; the others raise it for as long as they run, nested
  // calls adding one each.
  const bool counts = fn != 0x33 && fn != 0x50 && fn != 0x51 && fn != 0x62;
  if (counts) EnterDos();
  struct Leave {
    Dos* dos;
    bool on;
    // A destructor, so the count also drops when Exit is thrown through this frame.
    ~Leave() {
      if (on) dos->LeaveDos();
    }
  } leave{this, counts};
  // INT clears the interrupt flag. Without this the keyboard interrupt could not deliver the key
  // that the waits below depend on.
  m_.Sti();

  switch (fn) {
    case 0x01:
    case 0x07:
    case 0x08: {
      // F1 arrives as 3B00h: the first call returns AL = 0 and keeps 3Bh, and the next call
      // returns 3Bh without reading the keyboard.
      if (scanPending_) {  // the second half of an extended key
        scanPending_ = false;
        r.set_al(pendingScan_);
        return;
      }
      while (!keyWaiting()) m_.Int(0x28);
      const Registers saved = r;
      r.set_ah(0x00);
      m_.Int(0x16);
      const u8 c = r.al();
      if (c == 0) {
        pendingScan_ = r.ah();
        scanPending_ = true;
      }
      // Everything but AL goes back to what the caller had.
      r = saved;
      r.set_al(c);
      // Only function 01h echoes, and the zero that announces an extended key is not shown.
      if (fn == 0x01 && c && sfts_[1]) sfts_[1](std::string(1, char(c)));
      return;
    }
    case 0x02:
      WriteHandle(1, std::string(1, char(r.dl())));
      return;
    case 0x05:
      m_.Sti();
      while (printerOffline) {
        const u8 action = CriticalError();
        if (action != 1) break;  // anything but retry gives up the byte
      }
      // The printer takes about a tick for a byte; DOS waits inside the call meanwhile.
      {
        const uint64_t next = m_.TicksDelivered() + 1;
        // Half a tick beyond the next one, so that tick falls inside the wait and not on its edge.
        const int64_t until = Machine::TickTimeNs(next) + Machine::TickTimeNs(1) / 2;
        m_.Compute(until - m_.NowNs());
      }
      return;
    case 0x09: {
      std::string text;
      // The offset wraps within the segment, and the length limit ends a text that has no '$'.
      for (u16 off = r.dx; mem.Read8(r.ds, off) != '$' && text.size() < 65535; ++off) {
        text += char(mem.Read8(r.ds, off));
      }
      WriteHandle(1, text);
      return;
    }
    case 0x0B:
      m_.Int(0x28);
      // A kept scan code counts as input, since the next read returns it at once.
      r.set_al(scanPending_ || keyWaiting() ? 0xFF : 0x00);
      return;
    case 0x19:
      // Drives count from 0 for A, so 2 is C.
      r.set_al(2);
      return;
    case 0x1A:
      dta_ = FarPtr{r.ds, r.dx};
      return;
    case 0x25:
      WriteVector(mem, r.al(), FarPtr{r.ds, r.dx});
      return;
    case 0x2A: {
      r.cx = u16(m_.config().year);
      r.set_dh(u8(m_.config().month));
      r.set_dl(u8(m_.config().day));
      // Zeller-style weekday, 0 = Sunday.
      int y = m_.config().year, mo = m_.config().month;
      // The formula takes January and February as months 13 and 14 of the year before.
      if (mo < 3) {
        mo += 12;
        --y;
      }
      const int k = y % 100, j = y / 100;
      const int h = (m_.config().day + 13 * (mo + 1) / 5 + k + k / 4 + j / 4 + 5 * j) % 7;
      // In h, 0 is Saturday; the shift makes that 6 and turns Sunday from 1 into 0.
      r.set_al(u8((h + 6) % 7));
      return;
    }
    case 0x2C: {
      m_.NoteClockRead();
      const u32 ticks = mem.Read16(bda::kSegment, bda::kTickCount) |
                        u32(mem.Read16(bda::kSegment, bda::kTickCount + 2)) << 16;
      // A tick is 65536 timer counts, times 100 for hundredths. The product needs 64 bits: 1000
      // ticks already give 6553600000.
      const uint64_t hundredths = uint64_t(ticks) * 6553600 / Speaker::kTimerHz;
      r.set_ch(u8(hundredths / 360000));
      r.set_cl(u8(hundredths / 6000 % 60));
      r.set_dh(u8(hundredths / 100 % 60));
      r.set_dl(u8(hundredths % 100));
      return;
    }
    case 0x2F:
      r.es = dta_.segment;
      r.bx = dta_.offset;
      return;
    case 0x30:
      r.ax = 0x0005;
      return;
    case 0x31:
      throw Exit{r.al(), true, r.dx};
    case 0x33:
      if (r.al() == 0x00)
        r.set_dl(breakChecking_ ? 1 : 0);
      else if (r.al() == 0x01)
        breakChecking_ = r.dl() != 0;
      return;
    case 0x34:
      // Hands out the address of the InDOS byte, not its value, so a resident program can read it
      // later without calling DOS.
      r.es = kDataSegment;
      r.bx = kInDosOffset;
      return;
    case 0x35: {
      const FarPtr v = ReadVector(mem, r.al());
      r.es = v.segment;
      r.bx = v.offset;
      return;
    }
    case 0x3E: {
      // Close a handle: only this program's entry goes; the file stays open for the others.
      PspView psp(m_, CurrentPsp());
      if (r.bx >= 20 || psp.handle(r.bx) == PspView::kClosed) {
        r.ax = 6;  // invalid handle
        setCarry(true);
        return;
      }
      psp.set_handle(r.bx, PspView::kClosed);
      setCarry(false);
      return;
    }
    case 0x40: {
      std::string text;
      // The sum is cut to 16 bits, so the buffer wraps within DS.
      for (u16 i = 0; i < r.cx; ++i) text += char(mem.Read8(r.ds, u16(r.dx + i)));
      WriteHandle(r.bx, text);
      r.ax = r.cx;
      setCarry(false);
      return;
    }
    case 0x48: {
      const u16 seg = Allocate(r.bx, CurrentPsp());
      if (seg) {
        r.ax = seg;
        setCarry(false);
      } else {
        r.ax = 8;
        // On failure BX tells the caller how many paragraphs it could still get.
        r.bx = LargestFree();
        setCarry(true);
      }
      return;
    }
    case 0x49: {
      // The control block lies one paragraph below the memory it describes: for ES = 0201h it is
      // at 0200h.
      McbView block(mem, u16(r.es - 1));
      if (!block.valid()) {
        r.ax = 9;
        setCarry(true);
        return;
      }
      block.set_owner(0);
      setCarry(false);
      return;
    }
    case 0x4A: {
      const u16 error = Resize(r.es, r.bx);
      r.ax = error;
      setCarry(error != 0);
      return;
    }
    case 0x4C:
      throw Exit{r.al(), false, 0};
    case 0x4D:
      r.ax = lastExitCode_;
      return;
    case 0x50:
      // From here on, handles are looked up in this program's table and new blocks belong to it.
      SetCurrentPsp(r.bx);
      return;
    case 0x51:
    case 0x62:
      r.bx = CurrentPsp();
      return;
    case 0x52:
      r.es = kDataSegment;
      r.bx = kListOfListsOffset;
      return;
    default:
      r.set_al(0);
      return;
  }
}

}  // namespace pc
