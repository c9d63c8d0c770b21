/*
 * Runs a single upload cycle from the command line. It parses --verbose, loads the operator's run
 * settings and rejects a scan time out of range. It then takes the machine's uploader lock and
 * hands a relay connection, a server link and a site profile, all built from those settings, to
 * UploadCycle.
 */
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/CliDisplay.h"
#include "cli/Commands.h"
#include "cli/OperatorTools.h"
#include "config/SettingsStore.h"
#include "platform/UploaderLock.h"
#include "relay/RelayConnection.h"
#include "upload/ProfileFromSettings.h"
#include "upload/RunControl.h"
#include "upload/ServerLink.h"
#include "upload/UploadCycle.h"

namespace pelvar::cli {

int CycleCommand(const std::vector<std::string>& arguments) {
  bool verbose = false;
  for (const std::string& argument : arguments) {
    if (argument == "--verbose") {
      verbose = true;
    } else {
      // Anything other than --verbose is wrong usage, and the command exits with 2 before any
      // settings are read. A repeated --verbose is accepted.
      std::fputs("usage: pelvar-cli cycle [--verbose]\n", stderr);
      return 2;
    }
  }
  CliDisplay display(verbose);
  std::optional<config::RunSettings> loaded = LoadOperatorSettings();
  if (!loaded)
    return 1;
  const config::RunSettings& settings = *loaded;
  // A stored scan time outside the admitted range ends the command with exit 1, before the lock is
  // taken or the relay is touched.
  if (!config::ScanTimeAdmitted(settings.ScanTime)) {
    std::fprintf(stderr, "%s\n", config::kScanTimeOutOfRange);
    return 1;
  }
  // lock is held until the function returns, so the whole cycle runs under it. A null result means
  // another uploader holds the lock.
  std::unique_ptr<platform::UploaderLock> lock = platform::UploaderLock::TryAcquire();
  if (!lock) {
    std::fprintf(stderr, "%s\n", upload::kAnotherUploaderRunning);
    return 2;
  }

  relay::RelayConnection relay;
  relay.Configure(config::RelayParameters(settings));
  upload::SiteProfile profile = upload::ProfileFromSettings(settings);
  upload::ServerLink link;
  upload::UploadCycle cycle(relay, link, display, profile, {});
  return cycle.RunUploadCycle() ? 0 : 1;
}

}  // namespace pelvar::cli
