/*
 * Resolves the program's machine paths under a prefix taken from PELVAR_PREFIX, which is "/" when
 * the variable is unset or empty. The registry file and the autostart entry always sit under that
 * prefix. The journal and runtime folders come from the system side only when the prefix is the
 * real root, and from the prefix otherwise.
 */
#include "platform/Paths.h"

#include <cstdlib>
#include <system_error>

#include "platform/Autostart.h"
#include "platform/PathsSystem.h"

namespace pelvar::platform {

std::filesystem::path MachinePrefix() {
  const char* prefix = std::getenv("PELVAR_PREFIX");
  if (prefix == nullptr || *prefix == '\0')
    return "/";
  return prefix;
}

bool IsRealMachine() {
  auto prefix = MachinePrefix();
  if (prefix == "/")
    return true;
  // Asked for every clock reading: the answer is kept for the prefix last asked about.
  thread_local std::filesystem::path lastPrefix;
  thread_local bool lastAnswer = false;
  if (prefix != lastPrefix) {
    std::error_code ec;
    // Compares by file identity, so a prefix that names the root by another spelling also counts
    // as the real machine; on error ec is set and the answer is false.
    lastAnswer = std::filesystem::equivalent(prefix, "/", ec);
    lastPrefix = prefix;
  }
  return lastAnswer;
}

std::filesystem::path RegistryFilePath() {
  return MachinePrefix() / "etc/pelvar/machine.reg";
}

std::filesystem::path AutostartEntryPath() {
  return MachinePrefix() / "etc/xdg/autostart" / (std::string(kAutostartName) + ".desktop");
}

std::filesystem::path JournalBaseFolder() {
  if (!IsRealMachine())
    return (MachinePrefix() / "var/log/pelvar/").make_preferred();
  return paths_system::JournalBaseFolder();
}

std::filesystem::path RuntimeFolder() {
  const std::filesystem::path folder =
      IsRealMachine() ? paths_system::RuntimeFolder() : MachinePrefix() / "run/pelvar";
  std::error_code ec;
  // The folder is created on every call and errors are ignored, so the path is returned even when
  // creation fails.
  std::filesystem::create_directories(folder, ec);
  return folder;
}

}  // namespace pelvar::platform
