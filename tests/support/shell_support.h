// The shell's and the toolkit's words in tests: printing keys, codes, actions and activities in
// failure messages, and a held game and a window as a test's own set-up makes them.
#pragma once

#include <ostream>

#include "shell/shell.h"
#include "toolkit/key_codes.h"
#include "toolkit/toolkit.h"

namespace kestrilo {

inline void PrintTo(KeyCode key, std::ostream* os) {
  *os << "KeyCode " << std::hex << std::uppercase << int(ByteOf(key)) << "h";
}
inline void PrintTo(KeyboardCode code, std::ostream* os) {
  *os << "KeyboardCode " << std::hex << std::uppercase << int(code) << "h";
}
inline void PrintTo(ActionCode action, std::ostream* os) {
  *os << "ActionCode " << int(action);
}
inline void PrintTo(Activity activity, std::ostream* os) {
  *os << "Activity " << int(activity);
}

// What a visit leaves behind when it hides a started game: the state the test then sets up
// around it.
struct GameHoldForTests {
  static void Hold(ShellState& shell) { shell.GameInProgress.held_ = 1; }
};

inline void MarkGameHeld(ShellState& shell) {
  GameHoldForTests::Hold(shell);
}

// A window for drawing code tried on its own, as if a screen had opened it: the video segment
// stays the one the toolkit has.
struct ToolkitForTests {
  static void UseWindow(Toolkit& tk, const ActiveWindow& rect) { tk.UseWindow(rect); }
};

inline void UseTestWindow(Toolkit& tk, const ActiveWindow& rect) {
  ToolkitForTests::UseWindow(tk, rect);
}

}  // namespace kestrilo
