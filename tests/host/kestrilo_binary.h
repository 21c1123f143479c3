// The host binary the tests drive: build/host/kestrilo, beside the test binary's own folder.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <string>

namespace host::testing {

inline std::string KestriloBinary() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return "";
  return (std::filesystem::path(std::string(self, size_t(n))).parent_path() / "host" / "kestrilo")
      .string();
}

}  // namespace host::testing
