// The DOS prompt: a line typed with Backspace, its commands, KESTRILO's life started from it, and
// TYPE's pages. Keys go in as scan codes; what the prompt wrote is read off page 0.
#include "platform/command_prompt.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/scenario_fixture.h"

namespace kestrilo::testing {
namespace {

// A prompt on the fixture's machine, with two files on its disk. Tests send keys with Type, which
// also runs the prompt so that it takes them, then read the result back with Screen.
class CommandPromptTest : public ScenarioFixture {
 protected:
  CommandPromptTest() {
    std::string help;
    // Nine lines of 13 bytes and 21 of 14 make 411 bytes, the size DIR must show; with 24928 that
    // gives its total of 25339. Thirty lines are also more than one page of TYPE.
    for (int i = 1; i <= 30; ++i) help += "help line " + std::to_string(i) + "\r\n";
    prompt = std::make_unique<pc::CommandPrompt>(
        *pc, std::vector<pc::DiskFile>{{"KESTRILO.COM", 24928, ""},
                                       {"KESTRILO.HLP", pc::u32(help.size()), help}});
  }

  // Esc has no case here, so a test that needs it taps the key directly.
  static std::string ChordOf(char c) {
    switch (c) {
      case '\n':
        return "enter";
      case '\b':
        return "backspace";
      case ' ':
        return "space";
      case '.':
        return "period";
      case '\\':
        return "backslash";
      default:
        return std::string(1, c);
    }
  }

  // Types the text (\n is Enter, \b Backspace) and lets the prompt take it.
  void Type(const std::string& text) {
    // Keys are queued 30 ms apart before the prompt runs, and the run ends 200 ms after the next
    // free slot: "cls" with Enter taps at 10, 40, 70 and 100 and runs for 330 ms.
    int64_t at = 10;
    for (char c : text) {
      TapIn(at, ChordOf(c));
      at += 30;
    }
    prompt->RunFor((at + 200) * pc::kMs);
  }

  // Page 0's non-empty rows, trailing blanks cut, each followed by a newline.
  std::string Screen() const {
    // Since empty rows are dropped, lines that adjoin in the result may lie apart on the screen.
    std::string out;
    for (int row = 0; row < 25; ++row) {
      std::string line = Text(0, row, 80);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      if (!line.empty()) out += line + "\n";
    }
    return out;
  }
  // The BIOS keeps a page's cursor as a word with the column in the low byte and the row in the
  // high byte, hence the + 1.
  int Row() const { return pc->memory.Read8(pc::bda::kSegment, pc::bda::kCursorPage0 + 1); }

  std::unique_ptr<pc::CommandPrompt> prompt;
};

TEST_F(CommandPromptTest, StartsKestriloAtTheFirstPromptAndShowsItsLife) {
  prompt->TypeAtStart("KESTRILO");
  prompt->RunFor(100 * pc::kMs);
  ASSERT_NE(Resident(), nullptr);
  const std::string first = Screen();
  EXPECT_EQ(first.rfind("C:\\>KESTRILO\n", 0), 0u) << first;
  EXPECT_NE(first.find("KESTRILO"), std::string::npos);
  EXPECT_TRUE(first.ends_with("C:\\>\n")) << first;

  Type("kestrilo\n");
  EXPECT_NE(Screen().find("KESTRILO is already installed."), std::string::npos) << Screen();
  Type("kestrilo stop\n");
  EXPECT_EQ(Resident(), nullptr);
  EXPECT_NE(Screen().find("KESTRILO has been removed."), std::string::npos) << Screen();
  Type("KESTRILO.COM\n");
  EXPECT_NE(Resident(), nullptr);
}

TEST_F(CommandPromptTest, BackspaceEditsTheLineAndUnknownCommandsAreBad) {
  Type("verx\b\n");
  EXPECT_NE(Screen().find("C:\\>ver\nDOS Version 5.00\n"), std::string::npos) << Screen();
  Type("foo bar\n");
  EXPECT_NE(Screen().find("C:\\>foo bar\nBad command or file name\nC:\\>"), std::string::npos)
      << Screen();
  // Backspace stops at the prompt.
  Type("\b\b\bdir\n");
  EXPECT_NE(Screen().find("C:\\>dir\n"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("KESTRILO COM     24928"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("KESTRILO HLP       411"), std::string::npos) << Screen();
  EXPECT_NE(Screen().find("2 file(s)     25339 bytes"), std::string::npos) << Screen();
}

TEST_F(CommandPromptTest, TheConsoleWritesThroughTheBiosAndKeepsTheCallersRegisters) {
  // BIOS video calls take page, colour, count and cursor position in BX, CX and DX, so the values
  // set here would show a console that did not restore them.
  pc->regs.bx = 0x1234;
  pc->regs.cx = 0x5678;
  pc->regs.set_ah(0x02);
  pc->regs.set_dl('Q');
  pc->Int(0x21);
  EXPECT_EQ(Text(0, 0, 1), "Q");
  EXPECT_EQ(pc->regs.bx, 0x1234);
  EXPECT_EQ(pc->regs.cx, 0x5678);
  EXPECT_EQ(pc->regs.dl(), 'Q');
}

TEST_F(CommandPromptTest, TheCommandsEachDoTheirPart) {
  Type("help\n");
  EXPECT_NE(Screen().find("TYPE file"), std::string::npos) << Screen();
  Type("type\n");
  EXPECT_NE(Screen().find("Required parameter missing"), std::string::npos);
  Type("type nothere.txt\n");
  EXPECT_NE(Screen().find("File not found - NOTHERE.TXT"), std::string::npos);
  Type("type kestrilo.com\n");
  EXPECT_NE(Screen().find("Not a text file"), std::string::npos);
  Type("cls\n");
  EXPECT_EQ(Screen(), "C:\\>\n");
  // Screen leaves out empty rows and so cannot tell where the prompt stands; the cursor row shows
  // that it is at the top.
  EXPECT_EQ(Row(), 0);
}

TEST_F(CommandPromptTest, TypePagesTheFileAndEscStopsIt) {
  Type("type kestrilo.hlp\n");
  std::string screen = Screen();
  // 24 lines of the file, then the stop on the last row; the command line has scrolled off.
  EXPECT_NE(screen.find("help line 1\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("help line 24\n-- More --\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("help line 25"), std::string::npos);
  Type(" ");
  screen = Screen();
  EXPECT_NE(screen.find("help line 30\nC:\\>\n"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("-- More --"), std::string::npos) << screen;

  Type("type kestrilo.hlp\n");
  TapIn(10, "esc");
  prompt->RunFor(200 * pc::kMs);
  screen = Screen();
  EXPECT_EQ(screen.find("help line 25"), std::string::npos) << screen;
  EXPECT_TRUE(screen.ends_with("C:\\>\n")) << screen;
}

TEST_F(CommandPromptTest, ALineHoldsAtMostWhatACommandTailCan) {
  Type(std::string(pc::CommandPrompt::kLineMax + 5, 'a'));
  int beeps = 0;
  // Log entries with frequency 0 are not tones and are left out, so the count is one for each of
  // the five characters past the limit.
  for (const pc::Tone& tone : pc->speaker.log()) beeps += tone.frequencyHz > 0;
  EXPECT_EQ(beeps, 5);
  // Enter must still be taken when the line is full.
  Type("\n");
  EXPECT_NE(Screen().find("Bad command or file name"), std::string::npos);
}

}  // namespace
}  // namespace kestrilo::testing
