// The shell's and the toolkit's words in tests: printing keys, codes, actions and activities in
// failure messages, and a held game as a test's own set-up makes it.
#pragma once

#include <ostream>

#include "shell/shell.h"
#include "toolkit/key_codes.h"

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

}  // namespace kestrilo
