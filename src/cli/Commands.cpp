/*
 * Holds the table of pelvar-cli commands. Each row pairs a command word with its usage text, its
 * one-line summary and the function that runs it. The front end reads this table to list commands
 * for --help and to find the handler for a command word.
 */
#include "cli/Commands.h"

namespace pelvar::cli {

const std::vector<Command>& AllCommands() {
  // A function-local static: it is built once, on the first call, and lives for the rest of the
  // program, so the reference returned below stays valid for every caller.
  static const std::vector<Command> commands = {
      {"settings", "show", "print the settings key's values and the autostart entry",
       SettingsCommand},
      {"setup", "[--option=value...]",
       "save the settings as the settings dialog does (--help lists them)", SetupCommand},
      {"cycle", "[--verbose]", "run one upload cycle with the settings", CycleCommand},
      {"run", "[--verbose]", "start uploading until SIGINT or SIGTERM stops it", RunCommand},
      {"notice", "start|stop", "send one start or stop notice to the server", NoticeCommand},
      {"check", "", "check that this set-up is able to upload", CheckCommand},
      {"status", "[--json]", "rows waiting or refused, the last cycle, the uploader lock",
       StatusCommand},
      {"preview", "[--phase NAME] [--limit N]", "print what the next cycle would send",
       PreviewCommand},
      {"rejected", "[--table T] [--flag 10|100]", "list refused rows with the server's reason",
       RejectedCommand},
      {"requeue", "--table T (--key V...|--flag F|--all) [--yes]",
       "set refused rows back to pending", RequeueCommand},
      {"grant-operators", "[--clock]",
       "let standard accounts change the settings and write the journal (Windows, as "
       "administrator)",
       GrantOperatorsCommand},
      {"service", "install|uninstall|start|stop",
       "upload as a Windows service, with nobody logged on (install: [--account NAME "
       "--password PW])",
       ServiceCommand},
  };
  return commands;
}

}  // namespace pelvar::cli
