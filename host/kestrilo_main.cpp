// kestrilo [ARGS]: inside a KESTRILO host (its socket in the environment) the command goes to
// the host, which runs the copy in its model; elsewhere a new host starts.
#include <cstdlib>
#include <iostream>
#include <string>

#include "host/control_socket.h"
#include "host/host_session.h"

int main(int argc, char** argv) {
  std::string arguments;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) arguments += ' ';
    arguments += argv[i];
  }
  if (const char* socket = std::getenv(host::kSocketVariable); socket && *socket) {
    std::string out, err;
    const int code = host::RunClient(socket, arguments, out, err);
    std::cout << out << std::flush;
    std::cerr << err;
    return code;
  }
  host::HostSettings settings;
  std::string error;
  if (!host::SettingsFromEnvironment(settings, error)) {
    std::cerr << "kestrilo: " << error << "\n";
    return 1;
  }
  return host::RunHost(arguments, settings);
}
