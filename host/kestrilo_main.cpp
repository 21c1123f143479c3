// kestrilo [ARGS]: --help and --version are answered here, inside a host as outside. Any other
// command line goes, inside a KESTRILO host (its socket in the environment), to that host, which
// runs the copy in its model; elsewhere it starts a new host, where the DOS program's rules
// decide what it does.
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "host/control_socket.h"
#include "host/host_session.h"
#include "host/terminal.h"

#ifndef KESTRILO_VERSION
#error "the build gives KESTRILO_VERSION"
#endif

namespace {

// The defaults and exit codes told here repeat values set in code, such as mode 3 and the centred
// viewport in HostSettings and the returns of 1 and 2 in main, so a change to one needs the same
// change in the other.
void PrintUsage() {
  // The adjacent literals join into one string at compile time, so each line needs its own \n.
  std::cout << "Usage: kestrilo [--help | --version | stop]\n"
               "\n"
               "Starts a modelled DOS PC in this terminal, installs KESTRILO there as a memory-\n"
               "resident program, and runs your shell as the program it interrupts. Whatever\n"
               "runs in the shell, Ctrl+Alt+G pops up a window with four games: Stakko, Number\n"
               "Tiles, Light Cycles and Wall Breaker. When the shell ends, so does the host.\n"
               "\n"
               "Keys:\n"
               "  Ctrl+Alt+G   pop the window up; a game goes on where it stopped\n"
               "  ESC          hide it again; the screen is put back as it was\n"
               "  F1           abandon the game and go back to the menu\n"
               "  S N L W H    in the menu: Stakko, Number Tiles, Light Cycles, Wall Breaker,\n"
               "               the help screen\n"
               "  Each game's keys are in kestrilo(6) and in KESTRILO.HLP.\n"
               "\n"
               "In the host's shell, the command goes to the resident copy, as at a DOS prompt\n"
               "(--help and --version are answered as here):\n"
               "  kestrilo        says \"KESTRILO is already installed.\"\n"
               "  kestrilo stop   removes the copy; Ctrl+Alt+G then reaches the shell\n"
               "  kestrilo        (after a stop) installs it again\n"
               "Outside a host, `kestrilo stop` or any other parameter prints the program's\n"
               "usage lines, as at a DOS prompt with no copy installed.\n"
               "\n"
               "Settings, read from the environment when the host starts:\n"
               "  KESTRILO_VIDEO_MODE  the modelled PC's video mode: 3 (the default) or 2\n"
               "                       colour text, 7 monochrome text; in any other mode\n"
               "                       Ctrl+Alt+G only beeps. Decimal, or hex with an h suffix\n"
               "                       or 0x: 3, 7, 13h, 0x13\n"
               "  KESTRILO_VIEWPORT    where the PC's 80x25 screen lies on a larger terminal:\n"
               "                       centre (the default) or top-left\n"
               "  KESTRILO_ALTERNATE_SCREEN  on (the default): a popup over the shell is\n"
               "                       drawn on the terminal's alternate screen; off, for a\n"
               "                       terminal without one: drawn in place\n"
               "  KESTRILO_COMMAND     a command to run with /bin/sh -c instead of the shell\n"
               "  KESTRILO_ESCAPE_TIME how long, in milliseconds, a key's sequence that a read\n"
               "                       cut in two waits for the rest (100 by default, at most\n"
               "                       10000); an ESC typed alone goes at once\n"
               "  SHELL                the shell to run (/bin/sh without it)\n"
               "  TERM                 the terminal's type; unset or \"dumb\", the host does not\n"
               "                       start\n"
               "  XDG_RUNTIME_DIR      where the host's private socket directory goes (else\n"
               "                       TMPDIR or /tmp)\n"
               "  KESTRILO_SOCKET      set by the host for its shell: a kestrilo that finds it\n"
               "                       sends its command line to that host\n"
               "\n"
               "Exit status: the shell's (or the command's); 128+N when it died of signal N;\n"
               "127 or 126 when it could not be started; 2 when TERM is unset or \"dumb\"; 1 on\n"
               "any other error.\n";
}

}  // namespace

// The order of the checks decides the outcome: the two options first, then a running host, then
// the settings, then the terminal. With both a bad setting and an unusable terminal, the exit code
// is 1, not 2.
int main(int argc, char** argv) {
  std::string arguments;
  for (int i = 1; i < argc; ++i) {
    // The arguments become one DOS-style command tail with a single space between them. Shell
    // quoting is lost: the two arguments a and "b c" give "a b c".
    if (i > 1) arguments += ' ';
    arguments += argv[i];
  }
  // Just the first argument is compared, so "--help stop" prints the usage while "stop --help" is
  // passed on as a command line. With no arguments this is empty and matches neither option.
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help") {
    PrintUsage();
    return 0;
  }
  if (first == "--version") {
    // The version is pasted between two literals, so the build has to define it as a quoted
    // string.
    std::cout << "kestrilo " KESTRILO_VERSION "\n";
    return 0;
  }
  // A variable that is set but empty counts as no host, and a new one is started.
  if (const char* socket = std::getenv(host::kSocketVariable); socket && *socket) {
    std::string out, err;
    // The client's code is returned whatever it is; a failure here does not fall back to starting
    // a second host inside the first.
    const int code = host::RunClient(socket, arguments, out, err);
    // Flushed before the error text is written, so the two keep their order when both go to the
    // same terminal.
    std::cout << out << std::flush;
    std::cerr << err;
    return code;
  }
  host::HostSettings settings;
  std::string error;
  // Read after the socket check, so a bad value in the environment does not stop a command meant
  // for a host that is already running.
  if (!host::SettingsFromEnvironment(settings, error)) {
    std::cerr << "kestrilo: " << error << "\n";
    return 1;
  }
  // Whatever the parameters, a host draws on the terminal: one it cannot draw on stops it here.
  if (auto why = host::UnsupportedTerminal()) {
    std::cerr << "kestrilo: " << *why << "\n";
    // Kept apart from the 1 of other errors, so a script can tell an unusable terminal from a bad
    // setting.
    return 2;
  }
  // Blocks while the host runs; if no copy stays resident, it returns once the program's output is
  // done.
  return host::RunHost(arguments, settings);
}
