/*
 * Prints, phase by phase in upload order, how many rows the next cycle would select from each
 * relay table and the upload statements it would build for them. It uses the cycle's own selection
 * and statement builders but only reads. --phase restricts the printed output to one phase, and
 * --limit caps the statements printed per phase.
 */
#include <cstdio>
#include <optional>
#include <string>

#include "cli/Commands.h"
#include "cli/OperatorTools.h"
#include "protocol/Protocol.h"
#include "upload/Statements.h"

namespace pelvar::cli {

int PreviewCommand(const std::vector<std::string>& arguments) {
  std::optional<upload::Phase> only;
  int limit = -1;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    bool hasValue = i + 1 < arguments.size();
    // The assignment inside the condition makes an unknown phase name fall through to the usage
    // message.
    if (argument == "--phase" && hasValue && (only = PhaseNamed(arguments[i + 1]))) {
      ++i;
    } else if (argument == "--limit" && hasValue &&
               arguments[i + 1].find_first_not_of("0123456789") == std::string::npos &&
               !arguments[i + 1].empty() && arguments[i + 1].size() < 9) {
      // The checks above allow only non-empty digit strings shorter than nine characters, so stoi
      // cannot overflow: the largest value is 99999999.
      limit = std::stoi(arguments[++i]);
    } else {
      std::fprintf(stderr, "usage: pelvar-cli preview [--phase %s] [--limit N]\n",
                   PhaseNames().c_str());
      return 2;
    }
  }
  std::unique_ptr<RelaySession> session = OpenRelaySession();
  if (!session)
    return 1;
  const upload::SiteProfile& profile = session->profile;
  relay::RelayConnection& relay = session->relay;

  int projectsMarked = 0;
  // Every phase is selected even when --phase names another one, because the count of the phase
  // that marks rows as sent is needed for the note printed under reports.
  for (upload::Phase phase : upload::kPhaseOrder) {
    const upload::PhaseDescription& description = upload::Describe(phase);
    db::Query& send = relay.Select(upload::BuildSelection(description, profile));
    const int count = send.IsEmptyResult() ? 0 : send.RowCount();
    if (description.marksSent)
      projectsMarked = count;
    if (only && phase != *only)
      continue;
    std::printf("== %s: %s -> %s, %d 行\n", std::string(PhaseName(phase)).c_str(),
                std::string(description.relayTable).c_str(),
                std::string(description.serverTable).c_str(), count);
    if (phase == upload::Phase::kReports && projectsMarked > 0) {
      std::printf(
          "注意：本周期的 projects 阶段会先把 %d 行标记为 1，报告阶段随后也会选取它们；"
          "这里只列出现在已标记为 1 的行。\n",
          projectsMarked);
    }
    if (count == 0)
      continue;
    std::printf("%s%d\n", std::string(protocol::kAnnounce).c_str(), count);
    // n counts from 1. A limit of -1 prints every row, while a limit of 0 prints the announcement
    // line but no statements.
    for (int n = 1; !send.AtEnd() && (limit < 0 || n <= limit); ++n, send.Next()) {
      const std::string statement = upload::BuildUploadStatement(description, send, profile);
      std::printf("-- %d/%d\n%s\n", n, count, statement.c_str());
    }
  }
  relay.Disconnect();
  return 0;
}

}  // namespace pelvar::cli
