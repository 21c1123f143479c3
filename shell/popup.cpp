// RunPopup: the state machine of Activity and ActionCode that shows the menu, the help screen
// or a game until the player hides the popup, and puts the screen back.
#include "bus/bios_data.h"
#include "shell/shell.h"

namespace kestrilo {

namespace {

struct MenuText {
  int column;
  int row;  // negative: counted from the window's bottom (-1 is the last row)
  u8 attribute;
  const char* text;
};

constexpr MenuText kMenuTexts[] = {
    {4, 0, 0x7E, "KESTRILO"},       {0, 2, 0x7C, "S"},
    {2, 2, 0x70, "Stakko"},         {0, 3, 0x7C, "N"},
    {2, 3, 0x70, "Number Tiles"},   {0, 4, 0x7C, "L"},
    {2, 4, 0x70, "Light Cycles"},   {0, 5, 0x7C, "W"},
    {2, 5, 0x70, "Wall Breaker"},   {0, 6, 0x7C, "H"},
    {2, 6, 0x70, "HELP"},           {0, -2, 0x7C, "F1"},
    {4, -2, 0x70, "This menu"},     {0, -1, 0x7C, "ESC"},
    {4, -1, 0x70, "Hide KESTRILO"},
};

Activity ActivityOfMenuKey(KeyCode key) {
  switch (ByteOf(key) | 0x20) {  // either case
    case 's':
      return kActivityStakko;
    case 'n':
      return kActivityTiles;
    case 'l':
      return kActivityCycles;
    case 'w':
      return kActivityBreaker;
    case 'h':
      return kActivityHelp;
    default:
      return kActivityMenu;
  }
}

// One pass of the menu: draw it (opening its window the first time) and act on one key.
void MenuPass(Toolkit& tk, ShellState& shell, bool& menuWindowOpen) {
  tk.Randomize();
  if (!menuWindowOpen) {
    menuWindowOpen = true;
    tk.OpenWindow<kMenuWindow>(tk.saveBuffer, 9, 7);
  }
  shell.GameInProgress.Abandon();
  shell.actionCode = kKeepGoing;
  tk.FillWindow(' ', 9, 7);
  for (const MenuText& t : kMenuTexts) {
    const int row = t.row >= 0 ? t.row : tk.activeWindow().height + t.row;
    tk.WriteAt(t.column, row, t.attribute, t.text);
  }
  while (!tk.KeyPressed()) {
  }
  const KeyCode key = tk.GetKey();
  shell.actionCode = Toolkit::ActionOfKey(key);
  if (shell.actionCode == kBackToMenu) shell.actionCode = kKeepGoing;
  if (key != kKeyEsc && key != kKeyF1) {
    const Activity chosen = ActivityOfMenuKey(key);
    if (chosen != kActivityMenu) shell.activity = chosen;
  }
  if (shell.activity != kActivityMenu) {
    menuWindowOpen = false;
    tk.RestoreWindow(tk.saveBuffer);
  }
}

}  // namespace

void RunPopup(Toolkit& tk, ShellState& shell, const GameTable& games) {
  tk.adapterKind = tk.DetectAdapter();
  const u8 mode = tk.VideoMode();
  tk.SetVideoSegment(mode == 7                  ? pc::bda::kMonoVideo
                     : (mode == 2 || mode == 3) ? pc::bda::kColourVideo
                                                : 0);
  if (tk.activeWindow().videoSegment == 0) {
    tk.ErrorBeep();
    return;
  }
  const int savedCursorX = tk.WhereX();
  const int savedCursorY = tk.WhereY();
  tk.HideCursor();
  if (mode != 7) tk.SetBlink(0);
  bool menuWindowOpen = false;

  do {
    if (shell.actionCode == kBackToMenu) {
      shell.activity = kActivityMenu;
      shell.actionCode = kKeepGoing;
    }
    if (IsGame(shell.activity)) {
      const GameEntry& game = games.of(shell.activity);
      shell.actionCode = game.play ? game.play(game.context) : kBackToMenu;
    } else if (shell.activity == kActivityHelp) {
      shell.actionCode = ShowHelp(tk);
    }
    if (shell.activity == kActivityMenu) MenuPass(tk, shell, menuWindowOpen);
  } while (shell.actionCode != kHidePopup);

  tk.RestoreWindow(tk.saveBuffer);
  tk.GotoXY(savedCursorX, savedCursorY);
  if (mode != 7) tk.SetBlink(1);
}

}  // namespace kestrilo
