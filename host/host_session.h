// The host: the modelled PC in real time and, beside it, the user's shell, which the user sees as
// the program KESTRILO interrupts. The shell runs in a pseudo-terminal as large as the user's
// terminal, and its output goes to the terminal as it stands; the same bytes feed the host's
// shadow of its screen. The PC's 80x25 text page 0 is a viewport of that screen and holds the
// shell's cells folded to code page 437. The foreground, the modelled DOS program, passes the
// keys that the BIOS delivers on to the shell, and makes DOS's idle call while it waits, as a
// prompt would. While a popup is shown, the host draws it (the rules in host/screen_rules.h) and
// the shell's output waits.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/key_decoder.h"
#include "host/viewport.h"

namespace host {

struct HostSettings {
  int videoMode = 3;                                // of the modelled PC at start
  std::vector<std::string> command;                 // run instead of the user's shell
  ViewportPlace viewport = ViewportPlace::kCentre;  // where the PC's screen lies on the terminal
  bool alternateScreen = true;  // a popup over the shell's main screen uses the alternate one
  int escapeTimeMs = kDefaultEscapeTimeMs;  // a cut sequence's wait for its rest
};

// Reads the settings of the modelled PC from the environment (KESTRILO_VIDEO_MODE,
// KESTRILO_COMMAND, KESTRILO_VIEWPORT, KESTRILO_ALTERNATE_SCREEN); a bad value gives a message
// and false.
bool SettingsFromEnvironment(HostSettings& settings, std::string& error);

// Runs KESTRILO with the command line's arguments: the copy's output on the user's terminal, and,
// when it stays resident, the host until the shell ends. Returns the exit code.
int RunHost(const std::string& arguments, const HostSettings& settings);

}  // namespace host
