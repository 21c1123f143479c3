// The screen and input toolkit that every screen of the popup shares: the video adapter, the one
// active window with its save buffer, frames and text in video memory, half-block pixels, keys
// (toolkit/key_codes.h), the tick clock, the error beep and the program's random generator.
//
// One Toolkit belongs to one loaded copy of the program; all drawing goes straight into the text
// video memory, and only into the window opened last: a window is opened only with a rectangle
// known when compiled to fit its buffer, and a write outside it is a fault of the bus. It is the
// shell's and the games' only way to the PC: everything it does goes through the bus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "bus/bus.h"
#include "toolkit/key_codes.h"
#include "toolkit/text.h"

namespace kestrilo {

using pc::i16;
using pc::u16;
using pc::u8;

enum AdapterKind : u8 {
  kAdapterNone = 0,
  kAdapterMda = 1,
  kAdapterCga = 2,
  kAdapterEga = 3,
  kAdapterMcga = 4,
  kAdapterVga = 5,
};

struct ActiveWindow {
  u16 videoSegment = 0;
  i16 left = 0;
  i16 top = 0;
  i16 width = 0;
  i16 height = 0;
};

// A row of the 80-column text screen: 80 cells of a character and an attribute byte.
inline constexpr int kScreenRowBytes = 160;

// The bytes that the cells of a window with its frame take: (height + 2) rows of (width + 2)
// cells of two bytes.
constexpr size_t WindowBytes(const ActiveWindow& w) {
  return w.width < 0 || w.height < 0 ? 0 : size_t(w.width + 2) * size_t(w.height + 2) * 2;
}

// The save buffer of the menu, the help screen and the games: the largest window, the help
// screen's, fits.
inline constexpr size_t kSaveBufferBytes = 1976;
using SaveBuffer = std::array<u8, kSaveBufferBytes>;

// A window known when compiled to fit buffers of N bytes: what OpenWindow takes. One that does
// not fit does not compile.
template <size_t N>
class FittingWindow {
 public:
  template <ActiveWindow W>
  static constexpr FittingWindow Of() {
    static_assert(W.width >= 0 && W.height >= 0 && WindowBytes(W) <= N,
                  "the window's cells do not fit its buffer");
    return FittingWindow(W);
  }
  constexpr const ActiveWindow& rect() const { return rect_; }

 private:
  constexpr explicit FittingWindow(const ActiveWindow& rect) : rect_(rect) {}
  ActiveWindow rect_;
};

// The frame's single-line characters.
inline constexpr u8 kFrameTopLeft = 0xDA, kFrameTopRight = 0xBF, kFrameBottomLeft = 0xC0,
                    kFrameBottomRight = 0xD9, kFrameHorizontal = 0xC4, kFrameVertical = 0xB3;
inline constexpr u8 kUpperHalfBlock = 0xDF;

// The date as DOS keeps it.
struct Date {
  u16 year = 0;
  u8 month = 0;
  u8 day = 0;
};

// A number as text, with every 0 written as the letter O.
using NumberText = FixedText<5>;

class Toolkit {
 public:
  explicit constexpr Toolkit(pc::Bus& bus) : bus_(bus) {}

  AdapterKind adapterKind = kAdapterNone;
  SaveBuffer saveBuffer{};

  // --- video adapter, cursor, blink (screen.cpp) ---
  AdapterKind DetectAdapter();
  void HideCursor();
  void SetBlink(u8 on);
  u8 VideoMode() const;
  // The console's cursor position of page 0, 1-based.
  int WhereX();
  int WhereY();
  void GotoXY(int column, int row);

  // --- the window (screen.cpp) ---
  // The window all drawing refers to: the one opened last. Only OpenWindow changes it.
  const ActiveWindow& activeWindow() const { return window_; }
  // The text video memory the visit draws into; 0 while no usable text mode was found.
  void SetVideoSegment(u16 segment) { window_.videoSegment = segment; }
  u8 MonoAttr(u8 attribute) const;
  void FillWindow(u8 character, u8 foreground, u8 background);
  // Makes W the window, saves the cells under it and its frame into `buffer` and draws the frame.
  // A window that does not fit its buffer does not compile.
  template <ActiveWindow W, size_t N>
  void OpenWindow(std::array<u8, N>& buffer, u8 foreground, u8 background) {
    OpenWindow(FittingWindow<N>::template Of<W>(), buffer, foreground, background);
  }
  template <size_t N>
  void OpenWindow(const FittingWindow<N>& window, std::array<u8, N>& buffer, u8 foreground,
                  u8 background) {
    Open(window.rect(), buffer.data(), foreground, background);
  }
  // Saving and restoring take the cells of the open window with its frame. A buffer that the
  // window does not fit is a program fault: nothing is copied.
  template <size_t N>
  void SaveWindow(std::array<u8, N>& buffer) {
    SaveWindow(buffer.data(), N);
  }
  template <size_t N>
  void RestoreWindow(const std::array<u8, N>& buffer) {
    RestoreWindow(buffer.data(), N);
  }
  // At most 50 characters of `text` from (column, row) of the window, in `attribute`.
  void WriteAt(int column, int row, u8 attribute, Text text);
  void ColorFrame(u8 attribute);
  // One cell of page 0 by screen column and row. A cell written outside the open window and its
  // frame is a program fault, and is left as it was.
  u8 CharAt(int column, int row) const;
  u8 AttrAt(int column, int row) const;
  void PutCell(int column, int row, u8 character, u8 attribute);
  void SetAttrAt(int column, int row, u8 attribute);

  // --- half-block pixels (pixels.cpp) ---
  u16 PixelCell(u8 x, u8 y) const;
  void SetPixel(u8 x, u8 y, u8 colour);
  u8 GetPixel(u8 x, u8 y) const;

  // --- keys (keys.cpp) ---
  // Whether a key code is waiting, the second code of an extended key included.
  bool KeyPressed();
  // One code as the keyboard delivers it: an extended key gives 0, then its scan code.
  KeyboardCode ReadKey();
  // One key: a code that is not 0 is the key's character, as is a scan code left waiting by a
  // read of ReadKey; a 0 is followed by the extended key's scan code.
  KeyCode GetKey();
  static ActionCode ActionOfKey(KeyCode key);
  // Reads and forgets every waiting key; returns the last one read, or `last` if none.
  KeyCode DiscardKeys(KeyCode last);
  // The console library's own Ctrl-Break check after key reads.
  bool checkBreak = true;

  // --- ticks, sound, numbers, chance (timing.cpp) ---
  u8 ReadTickByte();
  void WaitMs(u16 ms);
  void ErrorBeep();
  void Sound(int hz);
  void NoSound();
  static NumberText NumText(u16 value);
  // A whole number from 0 to n - 1.
  u16 Random(u16 n);
  void Randomize();  // reseeds from the time of day
  uint32_t randomSeed = 0;

  // --- the date (timing.cpp) ---
  Date Today();

 private:
  friend struct ToolkitForTests;  // a test's window for drawing code tried on its own

  // Makes `rect` the window; the video segment stays the one the visit chose.
  void UseWindow(const ActiveWindow& rect) {
    const u16 segment = window_.videoSegment;
    window_ = rect;
    window_.videoSegment = segment;
  }
  bool WindowFits(size_t bufferBytes);
  bool InsideWindow(int column, int row);
  // OpenWindow once its window is known to fit the buffer.
  void Open(const ActiveWindow& rect, u8* buffer, u8 foreground, u8 background);
  void SaveWindow(u8* buffer, size_t bytes);
  void RestoreWindow(const u8* buffer, size_t bytes);
  // Copies the cells of the window with its frame between the screen and `buffer`.
  void CopyCells(u8* buffer, bool toScreen);

  pc::Bus& bus_;
  ActiveWindow window_;
  u8 pendingScan_ = 0;
  bool scanPending_ = false;
};

}  // namespace kestrilo
