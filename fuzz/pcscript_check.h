// The input as a pcscript script: the runner returns 0, 2 or 3 and neither crashes nor throws.
// Scripts that would run long are left out before the runner sees them (more than 200 lines, or
// waits that add up to more than a minute), and so are scripts that would write files: an `svg`
// line writes wherever it names.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "host/script_runner.h"

namespace kestrilo::fuzzing {

inline constexpr int kMaxScriptLines = 200;
inline constexpr long kMaxScriptWaitMs = 60000;

// Whether the script is short and writes no file, its lines read as the runner reads them.
inline bool ScriptIsSafeToRun(const std::string& script) {
  std::istringstream in(script);
  int lines = 0;
  long waitedMs = 0;
  for (std::string raw; std::getline(in, raw);) {
    if (++lines > kMaxScriptLines) return false;
    std::istringstream words(raw.substr(0, raw.find('#')));
    std::string verb, value, extra;
    if (!(words >> verb)) continue;
    if (verb == "svg") return false;
    if (verb != "wait" || !(words >> value) || (words >> extra)) continue;
    const long ms = std::strtol(value.c_str(), nullptr, 10);
    if (ms > kMaxScriptWaitMs - waitedMs) return false;
    if (ms > 0) waitedMs += ms;
  }
  return true;
}

inline std::string CheckPcscript(const uint8_t* data, size_t size) {
  const std::string script(reinterpret_cast<const char*>(data), size);
  if (!ScriptIsSafeToRun(script)) return "";
  std::istringstream in(script);
  std::ostringstream out, err;
  int code = 0;
  try {
    code = host::RunScript(in, out, err);
  } catch (const std::exception& e) {
    return std::string("the runner threw: ") + e.what();
  }
  if (code != 0 && code != 2 && code != 3) {
    return "the runner returned " + std::to_string(code) + "; " + err.str();
  }
  return "";
}

}  // namespace kestrilo::fuzzing
