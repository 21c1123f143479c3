// The adapter, the cursor, the blink bit and the active window, checked cell by cell in video
// memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "platform/bios_data.h"
#include "tests/support/model_fixture.h"

namespace kestrilo {
namespace {

using testing::ModelFixture;

// Left 6, top 3, 17 by 10 cells inside the frame: the interior covers columns 6 to 22 and rows 3
// to 12, and the frame lies one cell further out, on columns 5 and 23 and rows 2 and 13. The
// leading 0 is the video segment, which Window() fills in.
constexpr ActiveWindow kMenuRect{0, 6, 3, 17, 10};
// With its frame this covers columns 4 to 55 and rows 1 to 19: 52 x 19 = 988 cells, or 1976 bytes
// at two bytes a cell.
constexpr ActiveWindow kHelpRect{0, 5, 2, 50, 17};

class ScreenTest : public ModelFixture {
 protected:
  void Window(ActiveWindow w) {
    w.videoSegment = pc->VideoSegment();
    UseTestWindow(*tk, w);
  }
  // The character and attribute of a cell in a page snapshot.
  static u8 PageChar(const std::string& page, int column, int row) {
    return u8(page[size_t(row * 160 + column * 2)]);
  }
  static u8 PageAttr(const std::string& page, int column, int row) {
    return u8(page[size_t(row * 160 + column * 2 + 1)]);
  }
  // Every cell outside the rectangle (frame included) is as in `before`.
  void ExpectOutsideUnchanged(const std::string& before, int left, int top, int right, int bottom) {
    const std::string now = Page();
    for (int row = 0; row < 25; ++row) {
      for (int col = 0; col < 80; ++col) {
        if (col >= left && col <= right && row >= top && row <= bottom) continue;
        EXPECT_EQ(PageChar(now, col, row), PageChar(before, col, row)) << col << "," << row;
        EXPECT_EQ(PageAttr(now, col, row), PageAttr(before, col, row)) << col << "," << row;
      }
    }
  }
};

// The two rows with a changed equipment byte on a CGA show that the answer then comes from bits
// 4-5 and not from the machine: 11b gives MDA and 00b gives none.
TEST_F(ScreenTest, DetectAdapterByTheModelsBios) {
  struct Case {
    const char* name;
    pc::Adapter adapter;
    u8 mode;
    int equipmentBits;  // bits 4-5 written over the BIOS's value; -1 keeps it
    AdapterKind expected;
  };
  constexpr Case kCases[] = {
      {"VGA, colour display", pc::Adapter::kVga, 3, -1, kAdapterVga},
      {"VGA, mono display (code 07h)", pc::Adapter::kVga, 7, -1, kAdapterEga},
      {"MCGA", pc::Adapter::kMcga, 3, -1, kAdapterMcga},
      {"EGA, colour", pc::Adapter::kEga, 3, -1, kAdapterEga},
      {"EGA, mono", pc::Adapter::kEga, 7, -1, kAdapterEga},
      {"CGA, 80x25 colour", pc::Adapter::kCga, 3, -1, kAdapterCga},
      {"CGA, equipment 01b", pc::Adapter::kCga, 1, 0x10, kAdapterCga},
      {"CGA, equipment 10b", pc::Adapter::kCga, 2, 0x20, kAdapterCga},
      {"MDA", pc::Adapter::kMda, 7, -1, kAdapterMda},
      {"equipment 11b on a CGA", pc::Adapter::kCga, 3, 0x30, kAdapterMda},
      {"no display in the equipment byte", pc::Adapter::kCga, 3, 0x00, kAdapterNone},
  };
  for (const Case& c : kCases) {
    Boot({.adapter = c.adapter, .videoMode = c.mode});
    if (c.equipmentBits >= 0) {
      const u8 equipment = pc->memory.Read8(pc::bda::kSegment, pc::bda::kEquipment);
      // Only bits 4-5 are replaced; the rest of the equipment byte stays as the BIOS set it. Boot
      // has already run a detection with the old value, so the one below has to be a fresh call.
      pc->memory.Write8(pc::bda::kSegment, pc::bda::kEquipment,
                        u8((equipment & ~0x30) | c.equipmentBits));
    }
    EXPECT_EQ(tk->DetectAdapter(), c.expected) << c.name;
  }
}

// A video BIOS of the test's own making: the display combination code it answers (or none),
// and whether it has the EGA information function.
TEST_F(ScreenTest, DetectAdapterReadsTheCombinationCodeWithoutItsLowestBit) {
  struct Case {
    int combinationCode;  // -1: function 1Ah missing, BL left alone
    bool egaInfo;
    u8 equipmentBits;
    AdapterKind expected;
  };
  // With the lowest bit dropped, 09h counts as 08h and 0Dh as 0Ch. 07h becomes 06h, which is
  // neither, so the EGA information function decides, and it wins over the equipment bits: the 07h
  // row has 30h there and is still an EGA. The equipment bits count only when both functions give
  // nothing.
  constexpr Case kCases[] = {
      {0x08, false, 0x20, kAdapterVga},  {0x09, false, 0x20, kAdapterVga},
      {0x0C, false, 0x20, kAdapterMcga}, {0x0D, false, 0x20, kAdapterMcga},
      {0x07, true, 0x30, kAdapterEga},   {0x04, true, 0x20, kAdapterEga},
      {-1, true, 0x20, kAdapterEga},     {-1, false, 0x20, kAdapterCga},
      {-1, false, 0x10, kAdapterCga},    {-1, false, 0x30, kAdapterMda},
      {-1, false, 0x00, kAdapterNone},
  };
  for (const Case& c : kCases) {
    // Each case needs a new machine first: Boot runs a detection of its own through the model's
    // BIOS, and the handler and vector set below belong to the machine it creates.
    Boot({});
    const pc::FarPtr at{0xE000, 0x0010};
    // The case is captured by copy, so the handler does not depend on the loop variable while it
    // stays bound to the machine. A call it does not recognise returns with the registers
    // untouched, as from a BIOS that lacks the function.
    pc->Bind(at, nullptr, [this, c] {
      pc::Registers& r = pc->regs;
      if (r.ah() == 0x1A && r.al() == 0x00 && c.combinationCode >= 0) {
        r.set_bl(u8(c.combinationCode));
      } else if (r.ah() == 0x12 && r.bl() == 0x10 && c.egaInfo) {
        // The caller passes 10h in BL, so an answer shows by BL having changed; 3 is such a value.
        r.set_bh(0);
        r.set_bl(3);
      }
    });
    pc::WriteVector(pc->memory, 0x10, at);
    const u8 equipment = pc->memory.Read8(pc::bda::kSegment, pc::bda::kEquipment);
    pc->memory.Write8(pc::bda::kSegment, pc::bda::kEquipment,
                      u8((equipment & ~0x30) | c.equipmentBits));
    // 08h is the code that the first row maps to VGA. If a detector took BL without having set it
    // beforehand, the rows with code -1 would come out as VGA.
    pc->regs.bx = 0x0008;  // what the caller left there must not count as an answer
    EXPECT_EQ(tk->DetectAdapter(), c.expected)
        << "code " << c.combinationCode << " ega " << c.egaInfo << " equipment "
        << int(c.equipmentBits);
  }
}

TEST_F(ScreenTest, MonoAttrMapsColoursOnlyInMode7) {
  struct Case {
    u8 attribute;
    u8 mono;
  };
  // The rows follow one rule: a high nibble other than 0 gives 70h, so 8Fh does too although only
  // its top bit is set. With a high nibble of 0, colours 8 to 15 give 0Fh and 1 to 7 give 07h.
  constexpr Case kCases[] = {{0x7E, 0x70}, {0x79, 0x70}, {0x8F, 0x70}, {0x10, 0x70}, {0x0F, 0x0F},
                             {0x09, 0x0F}, {0x08, 0x0F}, {0x07, 0x07}, {0x01, 0x07}};
  Boot({.videoMode = 7});
  for (const Case& c : kCases) EXPECT_EQ(tk->MonoAttr(c.attribute), c.mono) << int(c.attribute);
  for (u8 mode : {2, 3}) {
    Boot({.videoMode = mode});
    for (const Case& c : kCases) EXPECT_EQ(tk->MonoAttr(c.attribute), c.attribute);
  }
}

TEST_F(ScreenTest, SetBlinkByAdapter) {
  struct Case {
    const char* name;
    pc::Adapter adapter;
    u8 mode;
    // Blinking is bit 5 (20h) of this register, so 29h without it is 09h. The bytes written are
    // fixed and not derived from the current value: a CGA in mode 2 starts at 2Dh and still goes
    // to 09h and then 29h.
    u8 portOff, portOn;  // the CGA mode register after SetBlink(0) and SetBlink(1)
    bool blinkOff;       // BlinkEnabled after SetBlink(0)
  };
  // Modes 2 and 7 set the register to 2Dh and 29h; the BIOS copy keeps the mode's value.
  constexpr Case kCases[] = {
      {"CGA writes the port whatever the mode", pc::Adapter::kCga, 2, 0x09, 0x29, false},
      {"MCGA writes the port", pc::Adapter::kMcga, 3, 0x09, 0x29, false},
      {"VGA asks the BIOS", pc::Adapter::kVga, 3, 0x29, 0x29, false},
      {"EGA asks the BIOS", pc::Adapter::kEga, 2, 0x2D, 0x2D, false},
      {"MDA does nothing", pc::Adapter::kMda, 7, 0x29, 0x29, true},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Boot({.adapter = c.adapter, .videoMode = c.mode});
    // Read before the first SetBlink, so that the last check of the loop shows that neither call
    // touched the BIOS's copy, even where the port itself was written.
    const u8 biosCopy = pc->memory.Read8(pc::bda::kSegment, pc::bda::kCrtModeRegister);
    ASSERT_TRUE(pc->BlinkEnabled());
    tk->SetBlink(0);
    EXPECT_EQ(pc->cgaModeRegister(), c.portOff);
    EXPECT_EQ(pc->BlinkEnabled(), c.blinkOff);
    tk->SetBlink(1);
    EXPECT_EQ(pc->cgaModeRegister(), c.portOn);
    EXPECT_TRUE(pc->BlinkEnabled());
    EXPECT_EQ(pc->memory.Read8(pc::bda::kSegment, pc::bda::kCrtModeRegister), biosCopy);
  }
  // With no adapter found nothing is written, even on a CGA.
  Boot({.adapter = pc::Adapter::kCga, .videoMode = 3});
  // Set after Boot, which stores the detected kind. SetBlink goes by this stored kind, so the CGA
  // underneath keeps its 29h.
  tk->adapterKind = kAdapterNone;
  tk->SetBlink(0);
  EXPECT_EQ(pc->cgaModeRegister(), 0x29);
  EXPECT_TRUE(pc->BlinkEnabled());
}

TEST_F(ScreenTest, HideCursorPutsItOnRow25) {
  // GotoXY counts from 1 and the BIOS from 0, with the row in the high byte: column 10, row 5 is
  // stored as 0409h.
  tk->GotoXY(10, 5);
  ASSERT_EQ(pc->memory.Read16(pc::bda::kSegment, pc::bda::kCursorPage0), 0x0409);
  const u16 shape = pc->memory.Read16(pc::bda::kSegment, pc::bda::kCursorShape);
  tk->HideCursor();
  // Row 19h is 25, one below the last visible row 24, so the cursor is out of sight without its
  // shape being changed. Counted from 1, that is row 26, column 1.
  EXPECT_EQ(pc->memory.Read16(pc::bda::kSegment, pc::bda::kCursorPage0), 0x1900);
  EXPECT_EQ(pc->memory.Read16(pc::bda::kSegment, pc::bda::kCursorShape), shape);
  EXPECT_EQ(tk->WhereY(), 26);
  EXPECT_EQ(tk->WhereX(), 1);
}

TEST_F(ScreenTest, OpenWindowSavesTheCellsAndDrawsTheFrameRestoreBringsThemBack) {
  FillScreen();
  const std::string before = Page();
  SaveBuffer buffer;
  buffer.fill(0xA5);
  tk->OpenWindow<kMenuRect>(buffer, 9, 7);

  // 12 rows of 19 cells, from the frame's top-left corner at column 5, row 2.
  for (int r = 0; r < 12; ++r) {
    for (int c = 0; c < 19; ++c) {
      const size_t at = size_t(r * 19 + c) * 2;
      ASSERT_EQ(buffer[at], PageChar(before, 5 + c, 2 + r)) << c << "," << r;
      ASSERT_EQ(buffer[at + 1], PageAttr(before, 5 + c, 2 + r)) << c << "," << r;
    }
  }
  for (size_t i = 228 * 2; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], 0xA5) << i;

  // The frame on columns 5 and 23 and rows 2 and 13; the interior is not cleared.
  const std::string now = Page();
  for (int row = 2; row <= 13; ++row) {
    for (int col = 5; col <= 23; ++col) {
      const bool left = col == 5, right = col == 23, top = row == 2, bottom = row == 13;
      u8 expected = PageChar(before, col, row);
      if (top || bottom) expected = kFrameHorizontal;
      if (left || right) expected = kFrameVertical;
      if (top && left) expected = kFrameTopLeft;
      if (top && right) expected = kFrameTopRight;
      if (bottom && left) expected = kFrameBottomLeft;
      if (bottom && right) expected = kFrameBottomRight;
      EXPECT_EQ(PageChar(now, col, row), expected) << col << "," << row;
      const bool frame = left || right || top || bottom;
      EXPECT_EQ(PageAttr(now, col, row), frame ? 0x79 : PageAttr(before, col, row))
          << col << "," << row;
    }
  }
  ExpectOutsideUnchanged(before, 5, 2, 23, 13);

  tk->FillWindow(' ', 0, 4);
  tk->RestoreWindow(buffer);
  EXPECT_EQ(Page(), before);
}

TEST_F(ScreenTest, AFiftyBySeventeenWindowFillsTheSaveBufferExactly) {
  FillScreen();
  const std::string before = Page();
  Window(kHelpRect);
  std::array<u8, kSaveBufferBytes + 16> buffer;
  buffer.fill(0xA5);
  tk->SaveWindow(buffer);
  for (size_t i = kSaveBufferBytes; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0xA5) << i;
  // The last two bytes are the bottom-right frame cell, column 55 of row 19.
  EXPECT_EQ(buffer[kSaveBufferBytes - 2], PageChar(before, 55, 19));
  EXPECT_EQ(buffer[kSaveBufferBytes - 1], PageAttr(before, 55, 19));
  EXPECT_EQ(buffer[0], PageChar(before, 4, 1));
  EXPECT_EQ(buffer[1], PageAttr(before, 4, 1));

  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col)
      pc->memory.Write16(pc->VideoSegment(), u16(row * 160 + col * 2), 0x1200 | 'x');
  }
  tk->RestoreWindow(buffer);
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const bool inside = col >= 4 && col <= 55 && row >= 1 && row <= 19;
      EXPECT_EQ(Char(col, row), inside ? PageChar(before, col, row) : 'x') << col << "," << row;
      EXPECT_EQ(Attr(col, row), inside ? PageAttr(before, col, row) : 0x12);
    }
  }
}

// A window whose cells do not fit the buffer is refused whole: a program fault, and neither the
// buffer, nor what lies after it in the toolkit, nor the screen changes.
TEST_F(ScreenTest, AWindowTooBigForItsBufferIsRefused) {
  FillScreen();
  const std::string before = Page();
  const ActiveWindow kOneRowTaller{0, kHelpRect.left, kHelpRect.top, kHelpRect.width,
                                   i16(kHelpRect.height + 1)};
  const ActiveWindow kOneColumnWider{0, 6, 3, 24, 12};  // 26 x 14 cells: 728 bytes, over 702
  struct Case {
    const char* name;
    ActiveWindow window;
    std::function<void()> call;
  };
  GameScreen gameScreen;
  const Case kCases[] = {
      {"save", kOneRowTaller, [&] { tk->SaveWindow(tk->saveBuffer); }},
      {"restore", kOneRowTaller, [&] { tk->RestoreWindow(tk->saveBuffer); }},
      {"game screen", kOneColumnWider, [&] { tk->SaveWindow(gameScreen); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Window(c.window);
    tk->saveBuffer.fill(0xA5);
    gameScreen.fill(0xA5);
    tk->randomSeed = 0x12345678;  // kept in the toolkit after the save buffer
    EXPECT_THROW(
        {
          try {
            c.call();
          } catch (const pc::MachineFault& fault) {
            EXPECT_NE(std::string(fault.what()).find("do not fit"), std::string::npos)
                << fault.what();
            throw;
          }
        },
        pc::MachineFault);
    EXPECT_TRUE(
        std::all_of(tk->saveBuffer.begin(), tk->saveBuffer.end(), [](u8 b) { return b == 0xA5; }));
    EXPECT_TRUE(std::all_of(gameScreen.begin(), gameScreen.end(), [](u8 b) { return b == 0xA5; }));
    EXPECT_EQ(Page(), before);
    EXPECT_EQ(tk->randomSeed, 0x12345678u);
    EXPECT_FALSE(tk->KeyPressed());  // and the toolkit still reaches its bus
  }
}

TEST_F(ScreenTest, WriteAtAddressesTheFrameAndCutsTextAt50) {
  FillScreen();
  const std::string before = Page();
  Window(kHelpRect);  // interior columns 5 to 54, rows 2 to 18
  tk->WriteAt(2, -1, 0x1E, "TOP");
  tk->WriteAt(-1, 4, 0x4F, "L");
  const std::string sixty = "0123456789abcdefghijABCDEFGHIJ0123456789abcdefghijKLMNOPQRST";
  ASSERT_EQ(sixty.size(), 60u);
  tk->WriteAt(0, 5, 0x2A, kestrilo::Text(sixty.data(), sixty.size()));

  EXPECT_EQ(Text(7, 1, 3), "TOP");  // row -1 is the frame row 1
  for (int col = 7; col <= 9; ++col) EXPECT_EQ(Attr(col, 1), 0x1E);
  EXPECT_EQ(Char(4, 6), 'L');
  EXPECT_EQ(Attr(4, 6), 0x4F);
  EXPECT_EQ(Text(5, 7, 50), sixty.substr(0, 50));
  for (int col = 5; col < 55; ++col) EXPECT_EQ(Attr(col, 7), 0x2A);
  EXPECT_EQ(Char(55, 7), PageChar(before, 55, 7));
  EXPECT_EQ(Attr(55, 7), PageAttr(before, 55, 7));

  // Nothing else moved.
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const bool written = (row == 1 && col >= 7 && col <= 9) || (row == 6 && col == 4) ||
                           (row == 7 && col >= 5 && col < 55);
      if (written) continue;
      EXPECT_EQ(Char(col, row), PageChar(before, col, row)) << col << "," << row;
    }
  }
}

// Drawing reaches only the open window and its frame: a cell written anywhere else is a program
// fault, and nothing of that write lands on the screen.
TEST_F(ScreenTest, AWriteOutsideTheOpenWindowIsAFaultAndChangesNothing) {
  FillScreen();
  Window(kMenuRect);  // with its frame: columns 5 to 23, rows 2 to 13
  const std::string before = Page();
  struct Case {
    const char* name;
    std::function<void()> call;
  };
  const Case kCases[] = {
      {"text running past the right frame", [&] { tk->WriteAt(15, 0, 0x1E, "ABCDE"); }},
      {"text above the frame", [&] { tk->WriteAt(0, -2, 0x1E, "A"); }},
      {"text left of the frame", [&] { tk->WriteAt(-2, 0, 0x1E, "AB"); }},
      {"a cell below the frame", [&] { tk->PutCell(10, 14, 'x', 0x12); }},
      {"an attribute right of the frame", [&] { tk->SetAttrAt(24, 5, 0x12); }},
      {"a pixel below the frame", [&] { tk->SetPixel(3, 22, 4); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_THROW(
        {
          try {
            c.call();
          } catch (const pc::MachineFault& fault) {
            EXPECT_NE(std::string(fault.what()).find("outside the open window"), std::string::npos)
                << fault.what();
            throw;
          }
        },
        pc::MachineFault);
    EXPECT_EQ(Page(), before);
  }
  // The frame itself is the window's: the corners and the edges take writes.
  tk->PutCell(5, 2, 'a', 0x12);
  tk->PutCell(23, 13, 'b', 0x12);
  tk->SetPixel(0, 21, 4);  // the lower half of the bottom frame row
  EXPECT_EQ(Char(5, 2), 'a');
  EXPECT_EQ(Char(23, 13), 'b');
}

TEST_F(ScreenTest, FillWindowWithHalfBlocksByMode) {
  struct Case {
    u8 mode;
    u8 foreground, background;
    u8 character, attribute;
  };
  constexpr Case kCases[] = {
      {2, 0, 0, kUpperHalfBlock, 0x00},
      {3, 0, 0, kUpperHalfBlock, 0x00},
      {3, 14, 1, kUpperHalfBlock, 0x1E},
      {7, 0, 0, ' ', 0x0F},
      {7, 14, 1, ' ', 0x0F},  // the empty monochrome field, whatever the colours
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(int(c.mode));
    // Boot comes before Window, which takes the segment of the machine then running: mode 7 has
    // its page at B000h, the colour modes at B800h.
    Boot({.videoMode = c.mode});
    FillScreen();
    const std::string before = Page();
    Window(kMenuRect);
    tk->FillWindow(kUpperHalfBlock, c.foreground, c.background);
    for (int row = 3; row <= 12; ++row) {
      for (int col = 6; col <= 22; ++col) {
        EXPECT_EQ(Char(col, row), c.character) << col << "," << row;
        EXPECT_EQ(Attr(col, row), c.attribute) << col << "," << row;
      }
    }
    // These are the interior's edges, so the ring of cells where a frame would stand must also
    // keep the pattern: filling does not reach the frame.
    ExpectOutsideUnchanged(before, 6, 3, 22, 12);
  }
}

TEST_F(ScreenTest, InMode7ColoursGoThroughMonoAttrExceptForColorFrame) {
  Boot({.videoMode = 7});
  tk->OpenWindow<kMenuRect>(tk->saveBuffer, 9, 7);
  ASSERT_EQ(tk->activeWindow().videoSegment, 0xB000);
  tk->FillWindow(' ', 14, 0);
  tk->WriteAt(0, 0, 0x09, "A");
  tk->WriteAt(1, 0, 0x04, "B");
  tk->WriteAt(2, 0, 0x7C, "C");
  EXPECT_EQ(Attr(5, 2), 0x70);    // frame 79h
  EXPECT_EQ(Attr(10, 10), 0x0F);  // fill 0Eh
  EXPECT_EQ(Attr(6, 3), 0x0F);
  EXPECT_EQ(Attr(7, 3), 0x07);
  EXPECT_EQ(Attr(8, 3), 0x70);
  tk->ColorFrame(0x4C);
  EXPECT_EQ(Attr(5, 2), 0x4C);
  EXPECT_EQ(Attr(23, 13), 0x4C);
}

TEST_F(ScreenTest, ColorFrameKeepsTheTitlesColour) {
  FillScreen();
  const std::string before = Page();
  tk->OpenWindow<kMenuRect>(tk->saveBuffer, 9, 7);
  tk->FillWindow(' ', 0, 7);
  tk->WriteAt(4, -1, 0x7E, "TITLE");  // top frame row, columns 10 to 14
  tk->WriteAt(2, 10, 0x7E, "LOW");    // bottom frame row, columns 8 to 10
  tk->ColorFrame(0x4C);

  for (int col = 5; col <= 23; ++col) {
    const bool title = col >= 10 && col <= 14;
    EXPECT_EQ(Attr(col, 2), title ? 0x7E : 0x4C) << col;
    EXPECT_EQ(Attr(col, 13), 0x4C) << col;  // the bottom row changes whatever it holds
  }
  EXPECT_EQ(Text(10, 2, 5), "TITLE");
  EXPECT_EQ(Text(8, 13, 3), "LOW");
  EXPECT_EQ(Char(5, 2), kFrameTopLeft);
  EXPECT_EQ(Char(23, 13), kFrameBottomRight);
  for (int row = 2; row <= 13; ++row) {
    EXPECT_EQ(Attr(5, row), 0x4C) << row;
    EXPECT_EQ(Attr(23, row), 0x4C) << row;
  }
  for (int row = 3; row <= 12; ++row) {
    for (int col = 6; col <= 22; ++col) EXPECT_EQ(Attr(col, row), 0x70) << col << "," << row;
  }
  ExpectOutsideUnchanged(before, 5, 2, 23, 13);
}

}  // namespace
}  // namespace kestrilo
