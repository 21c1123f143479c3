// The host: the modelled PC in real time with the user's shell as the interrupted program. The
// shell runs in a pseudo-terminal of 80x25 whose screen lives in the modelled text video memory;
// the foreground program of the model passes the keys that the BIOS delivers on to it, and makes
// DOS's idle call while it waits, as a prompt would. Page 0 is drawn in the user's terminal.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace host {

struct HostSettings {
  int videoMode = 3;                 // of the modelled PC at start
  std::vector<std::string> command;  // run instead of the user's shell
};

// Reads the settings of the modelled PC from the environment (KESTRILO_VIDEO_MODE,
// KESTRILO_COMMAND); a bad value gives a message and false.
bool SettingsFromEnvironment(HostSettings& settings, std::string& error);

// Runs KESTRILO with the command line's arguments: the copy's output on the user's terminal, and,
// when it stays resident, the host until the shell ends. Returns the exit code.
int RunHost(const std::string& arguments, const HostSettings& settings);

}  // namespace host
