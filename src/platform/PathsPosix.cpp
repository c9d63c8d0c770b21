/*
 * Supplies the POSIX system side of the paths: the journal below the prefix, the runtime folder
 * from XDG_RUNTIME_DIR or /tmp, and the executable from /proc/self/exe.
 */
#include <cstdlib>
#include <system_error>

#include "platform/Paths.h"
#include "platform/PathsSystem.h"

namespace pelvar::platform {

std::filesystem::path paths_system::JournalBaseFolder() {
  return MachinePrefix() / "var/log/pelvar/";
}

std::filesystem::path paths_system::RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return (runtime != nullptr && *runtime != '\0') ? runtime : "/tmp";
}

std::string ExecutablePath() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  // Empty when the link cannot be read.
  return ec ? std::string() : path.string();
}

}  // namespace pelvar::platform
