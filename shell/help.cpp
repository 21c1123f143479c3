// The help screen: one fixed page in the largest window, one key, then back.
#include "shell/shell.h"

namespace kestrilo {

namespace {

constexpr ActiveWindow kHelpWindow{0, 5, 2, 50, 17};

// A line holds no row: its place in the table is its row, so inserting or removing one shifts all
// those after it.
struct HelpLine {
  // Column plus text length stays within the window's 50 columns; the line naming the help file
  // fills all 50 from column 0.
  int column;
  u8 attribute;
  const char* text;
};

// Rows 0 to 14; rows 15 and 16 depend on the year.
constexpr HelpLine kHelpLines[] = {
    {14, 0x7E, "KESTRILO HELP SCREEN"},
    {3, 0x70, "KESTRILO can be hidden at any time by pressing"},
    {0, 0x70, "ESC.  This automatically saves your game so you"},
    {0, 0x70, "will be at the same place when you resume using"},
    {0, 0x70, "CTRL-ALT-G.  Pressing F1 cancels the current game"},
    {0, 0x70, "and returns to the main menu."},
    {3, 0x70, "Help for individual games can be found by"},
    {0, 0x70, "printing the file \"KESTRILO.HLP\".  The help infor-"},
    {0, 0x70, "mation is placed in a separate file to reduce the"},
    {0, 0x70, "memory taken by this memory-resident program."},
    {3, 0x70, "KESTRILO keeps each game in memory while it"},
    {0, 0x70, "is hidden; nothing is ever written to disk.  Type"},
    {0, 0x70, "KESTRILO STOP at the prompt to remove it and"},
    {0, 0x70, "give its memory back.  Enjoy the games!"},
    {12, 0x70, "The KESTRILO project"},
};

constexpr const char* kAddressFirstYear[2] = {"Problems and ideas: the issue",
                                              "tracker of the KESTRILO repository."};
constexpr const char* kAddressLater[2] = {"Report problems in the issue tracker",
                                          "of the KESTRILO source repository."};

}  // namespace

ActionCode ShowHelp(Toolkit& tk) {
  tk.OpenWindow<kHelpWindow>(tk.saveBuffer, 9, 7);
  tk.FillWindow(' ', 0, 7);
  int row = 0;
  for (const HelpLine& line : kHelpLines) tk.WriteAt(line.column, row++, line.attribute, line.text);

  const auto& address = tk.Today().year == 1990 ? kAddressFirstYear : kAddressLater;
  tk.WriteAt(12, 15, 0x70, address[0]);
  tk.WriteAt(12, 16, 0x70, address[1]);

  while (!tk.KeyPressed()) {
  }
  // One code read raw: an extended key leaves its scan code waiting, which the menu then reads as
  // a character (Up, 48h, is the letter H and brings this screen back).
  const ActionCode result = tk.ReadKey() == KeyboardCode::kEsc ? kHidePopup : kBackToMenu;
  tk.RestoreWindow(tk.saveBuffer);
  return result;
}

}  // namespace kestrilo
