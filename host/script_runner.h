// pcscript: runs a script of events against the modelled PC in virtual time, so that a screen
// can be reproduced without a terminal. The script is a timeline: `wait` moves its clock, every
// other line happens at the time the script has reached, also while a popup is shown.
#pragma once

#include <iosfwd>
#include <string>

namespace host {

// Runs the script; what it prints goes to out, a bad line stops it with a message on err.
// Returns the exit code: 0, or 2 for a script that cannot be run.
int RunScript(std::istream& script, std::ostream& out, std::ostream& err);

}  // namespace host
