// Adapter detection, the cursor, the blink bit and the active window, all straight in video
// memory: a cell is one 16-bit store, a window row one block copy.
#include "bus/bios_data.h"
#include "toolkit/toolkit.h"

namespace kestrilo {

// Read afresh from the BIOS data area on each call and never cached, so the mode 7 branches here
// and in the pixel code follow a mode change at once.
u8 Toolkit::VideoMode() const {
  return bus_.Read8(pc::bda::kSegment, pc::bda::kVideoMode);
}

AdapterKind Toolkit::DetectAdapter() {
  pc::Registers r;
  r.ax = 0x1A00;
  // BL is preset to a marker: a BIOS without this call leaves it as it was, the code then matches
  // neither 08h nor 0Ch, and detection goes on to the older tests.
  r.set_bl(0x7B);
  bus_.Int(0x10, r);
  const u8 code = r.bl() & 0xFE;
  if (code == 0x08) return kAdapterVga;
  if (code == 0x0C) return kAdapterMcga;
  r.set_ah(0x12);
  r.set_bl(0x10);
  // The same trick with BH: a changed value means that the EGA call was answered.
  r.set_bh(0x7B);
  bus_.Int(0x10, r);
  if (r.bh() != 0x7B) return kAdapterEga;
  // Bits 4 and 5 of the equipment byte give the initial display: 30h yields 3, monochrome, while 0
  // means no display of these kinds.
  const u8 display = (bus_.Read8(pc::bda::kSegment, pc::bda::kEquipment) >> 4) & 3;
  if (display == 3) return kAdapterMda;
  return display ? kAdapterCga : kAdapterNone;
}

void Toolkit::HideCursor() {
  pc::Registers r;
  r.set_ah(0x02);
  r.set_bh(0);
  // DH is the zero-based row, so 25 is one below the last line. GotoXY can't put the cursor there,
  // as its largest row, 25, becomes 24.
  r.dx = 25 << 8;
  bus_.Int(0x10, r);
}

// Goes by the adapterKind field, which DetectAdapter returns a value for but does not set; while
// it is kAdapterNone nothing happens.
void Toolkit::SetBlink(u8 on) {
  switch (adapterKind) {
    case kAdapterCga:
    case kAdapterMcga:
      // The whole register is written, not one bit: 41 for on, 9 for off. `on` must therefore be 0
      // or 1.
      bus_.Out(0x3D8, u8(on * 32 + 9));
      break;
    case kAdapterEga:
    case kAdapterVga: {
      pc::Registers r;
      r.ax = 0x1003;
      r.set_bl(on);
      bus_.Int(0x10, r);
      break;
    }
    default:
      break;
  }
}

int Toolkit::WhereX() {
  pc::Registers r;
  r.set_ah(0x03);
  r.set_bh(0);
  bus_.Int(0x10, r);
  return r.dl() + 1;
}

int Toolkit::WhereY() {
  pc::Registers r;
  r.set_ah(0x03);
  r.set_bh(0);
  bus_.Int(0x10, r);
  return r.dh() + 1;
}

void Toolkit::GotoXY(int column, int row) {
  // Like the console library: a position outside the screen is not set.
  if (column < 1 || column > 80 || row < 1 || row > 25) return;
  pc::Registers r;
  r.set_ah(0x02);
  r.set_bh(0);
  r.dx = u16((row - 1) << 8 | (column - 1));
  bus_.Int(0x10, r);
}

// Outside mode 7 the attribute passes unchanged. In mode 7 any background gives reverse video (1Eh
// becomes 70h), and a bright foreground on black gives bright (0Eh becomes 0Fh).
u8 Toolkit::MonoAttr(u8 a) const {
  if (VideoMode() != 7) return a;
  if (a >= 0x10) return 0x70;
  if (a >= 0x08) return 0x0F;
  return 0x07;  // 01h to 07h; 00h is never asked for
}

// Columns and rows count from 0 here, unlike in GotoXY, and reads are not held to the window.
u8 Toolkit::CharAt(int column, int row) const {
  return bus_.Read8(window_.videoSegment, u16(row * kScreenRowBytes + column * 2));
}

u8 Toolkit::AttrAt(int column, int row) const {
  return bus_.Read8(window_.videoSegment, u16(row * kScreenRowBytes + column * 2 + 1));
}

void Toolkit::PutCell(int column, int row, u8 character, u8 attribute) {
  if (!InsideWindow(column, row)) return;
  // The low byte lands first in memory, so the character takes the even offset and the attribute
  // the odd one: column 3 of row 2 is offset 326.
  bus_.Write16(window_.videoSegment, u16(row * kScreenRowBytes + column * 2),
               u16(attribute << 8 | character));
}

void Toolkit::FillWindow(u8 character, u8 foreground, u8 background) {
  const ActiveWindow& w = window_;
  u8 attribute = MonoAttr(u8(background * 16 + foreground));
  // In mode 7 SetPixel takes a space for a cell with both pixels off, so a blank field must be
  // spaces.
  if (character == kUpperHalfBlock && VideoMode() == 7) {
    character = ' ';
    attribute = 0x0F;  // the empty field of monochrome pixels
  }
  for (int row = w.top; row < w.top + w.height; ++row) {
    for (int col = w.left; col < w.left + w.width; ++col) PutCell(col, row, character, attribute);
  }
}

void Toolkit::SetAttrAt(int column, int row, u8 attribute) {
  if (!InsideWindow(column, row)) return;
  bus_.Write8(window_.videoSegment, u16(row * kScreenRowBytes + column * 2 + 1), attribute);
}

bool Toolkit::WindowFits(size_t bufferBytes) {
  const ActiveWindow& w = window_;
  // The signs are tested as well because WindowBytes gives 0 for a negative size, which would fit
  // any buffer.
  if (w.width >= 0 && w.height >= 0 && WindowBytes(w) <= bufferBytes) return true;
  bus_.Fault("the window's cells do not fit its save buffer");
  return false;
}

bool Toolkit::InsideWindow(int column, int row) {
  // The window with its frame: columns left - 1 to left + width, rows top - 1 to top + height.
  const ActiveWindow& w = window_;
  // The unsigned compare tests both ends at once: with left 10 and width 5, columns 9 to 15 give 0
  // to 6, while column 8 gives -1, which wraps to a huge value and fails.
  if (unsigned(column - w.left + 1) <= unsigned(w.width + 1) &&
      unsigned(row - w.top + 1) <= unsigned(w.height + 1))
    return true;
  bus_.Fault("a write outside the open window");
  return false;
}

// The buffer holds the rows without gaps, frame included: a 20 by 5 window takes 7 rows of 44
// bytes. A restore must therefore run with the same window active as the save.
void Toolkit::CopyCells(u8* buffer, bool toScreen) {
  const ActiveWindow& w = window_;
  const int rowBytes = (w.width + 2) * 2;
  for (int r = w.top - 1; r <= w.top + w.height; ++r) {
    const u16 screen = u16(r * kScreenRowBytes + (w.left - 1) * 2);
    u8* saved = buffer + (r - w.top + 1) * rowBytes;
    for (int i = 0; i < rowBytes; ++i) {
      if (toScreen) {
        bus_.Write8(w.videoSegment, u16(screen + i), saved[i]);
      } else {
        saved[i] = bus_.Read8(w.videoSegment, u16(screen + i));
      }
    }
  }
}

void Toolkit::SaveWindow(u8* buffer, size_t bytes) {
  if (WindowFits(bytes)) CopyCells(buffer, false);
}

void Toolkit::RestoreWindow(const u8* buffer, size_t bytes) {
  // Copying to the screen only reads the buffer.
  if (WindowFits(bytes)) CopyCells(const_cast<u8*>(buffer), true);
}

void Toolkit::Open(const ActiveWindow& rect, u8* buffer, u8 foreground, u8 background) {
  UseWindow(rect);
  // Saved before the frame is drawn, or a restore would bring the frame back. UseWindow comes
  // first because the copy and PutCell both work from window_.
  CopyCells(buffer, false);
  const ActiveWindow& w = window_;
  const u8 frame = MonoAttr(u8(background * 16 + foreground));
  const int left = w.left - 1, right = w.left + w.width;
  const int top = w.top - 1, bottom = w.top + w.height;
  PutCell(left, top, kFrameTopLeft, frame);
  PutCell(right, top, kFrameTopRight, frame);
  PutCell(left, bottom, kFrameBottomLeft, frame);
  PutCell(right, bottom, kFrameBottomRight, frame);
  for (int col = w.left; col < right; ++col) {
    PutCell(col, top, kFrameHorizontal, frame);
    PutCell(col, bottom, kFrameHorizontal, frame);
  }
  for (int row = w.top; row < bottom; ++row) {
    PutCell(left, row, kFrameVertical, frame);
    PutCell(right, row, kFrameVertical, frame);
  }
}

// Column and row count from 0 inside the frame, so row -1 writes on the top border.
void Toolkit::WriteAt(int column, int row, u8 attribute, Text text) {
  const ActiveWindow& w = window_;
  const u8 a = MonoAttr(attribute);
  // Cut before the bounds check, so a longer text is judged by its first 50 characters only.
  text = text.First(50);
  // A text that runs out of the window is refused whole: its last cell is checked first, and its
  // first one stops it before anything is written.
  if (!text.empty() && !InsideWindow(w.left + column + int(text.size()) - 1, w.top + row)) return;
  for (size_t i = 0; i < text.size(); ++i) {
    PutCell(w.left + column + int(i), w.top + row, u8(text[i]), a);
  }
}

// The attribute is stored as given; MonoAttr is not applied here.
void Toolkit::ColorFrame(u8 attribute) {
  const ActiveWindow& w = window_;
  const int top = w.top - 1, bottom = w.top + w.height;
  auto recolour = [&](int col, int row) { SetAttrAt(col, row, attribute); };
  for (int col = w.left - 1; col <= w.left + w.width; ++col) {
    // Characters below 80h in the top border, such as a title's letters, keep their colour; the
    // line characters (C4h and the like) change.
    if (CharAt(col, top) >= 0x80) recolour(col, top);
    recolour(col, bottom);
  }
  for (int row = top; row <= bottom; ++row) {
    recolour(w.left - 1, row);
    recolour(w.left + w.width, row);
  }
}

}  // namespace kestrilo
