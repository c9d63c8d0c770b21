/*
 * Refuses the service command on this platform, pointing to the systemd unit on standard error,
 * with exit code 2.
 */
#include <cstdio>

#include "cli/Commands.h"

namespace pelvar::cli {

int ServiceCommand(const std::vector<std::string>& /*arguments*/) {
  std::fputs(
      "pelvar-cli service is for Windows; on Linux the systemd unit pelvar-cli.service "
      "uploads with nobody logged on (systemctl enable --now pelvar-cli.service)\n",
      stderr);
  return 2;
}

}  // namespace pelvar::cli
