/*
 * Runs one upload pass from a relay database to a server and reports it through a display, a
 * journal and a CycleOutcome. RunUploadCycle resets the outcome and lets RunCycleBody do the work:
 * reconnect the relay, open and check a server session, run each phase of kPhaseOrder, then agree
 * a new identifier. Afterwards RunUploadCycle counts the rows still pending and hands the outcome
 * to the display. Each phase selects its rows, announces how many there are, sends one statement
 * per row and settles each row in the relay according to the server's reply. Exceptions raised
 * inside the cycle are caught in RunCycleBody, so the outcome's flags carry what failed.
 */
#include "upload/UploadCycle.h"

#include <array>
#include <exception>
#include <string_view>

#include "net/CommError.h"
#include "platform/Clock.h"
#include "platform/Guid.h"
#include "protocol/Protocol.h"
#include "relay/RelayConnection.h"
#include "text/Error.h"
#include "text/Regional.h"
#include "text/Strings.h"
#include "upload/RelayTables.h"
#include "upload/Statements.h"

namespace pelvar::upload {
namespace {

using protocol::KeywordArgument;
using protocol::MatchesPrefixAnyCase;
using protocol::MatchesWholeLine;

// The display counts the log in displayed rows, and the log is cleared once it exceeds this, i.e.
// at 501 or more, before the cycle writes anything.
constexpr int kLogLineLimit = 500;

// The machine's local time as text, for log and journal lines.
std::string Stamp() {
  return text::TimeStamp(platform::Now());
}

// The server's time as the clock takes it over: only a date from 2000-01-01
// to 2099-12-31. Any other is refused as a text that does not convert, so
// the cycle reports it and the clock stays as it is.
text::DateTime ServerTime(std::string_view reply) {
  const text::DateTime time = text::ParseDateTime(reply);
  if (time.year < 2000 || time.year > 2099)
    throw Error(FormatMessage("'%s' is not a valid date and time", std::string(reply)));
  return time;
}

}  // namespace

// Only references are kept, so the relay connection, link, display and profile must outlive the
// cycle. The pump may be empty; RunPhase then does not call it.
UploadCycle::UploadCycle(relay::RelayConnection& relay, ServerLink& link, Display& display,
                         const SiteProfile& profile, std::function<void()> pump)
    : relay_(relay), link_(link), display_(display), profile_(profile), pump_(std::move(pump)) {}

bool UploadCycle::RunUploadCycle() {
  // Reset first so that flags an earlier cycle set to false do not carry over.
  outcome_ = CycleOutcome{};
  const bool gotThrough = RunCycleBody();
  // Counted after the body, on whatever relay connection the body left; -1 means no count.
  outcome_.pending = CountPending();
  outcome_.time = platform::Now();
  display_.CycleFinished(outcome_);
  return gotThrough;
}

bool UploadCycle::RunCycleBody() {
  // The folder must exist before OpenJournal runs further down.
  journal_.EnsureJournalFolder();
  if (display_.LogLineCount() > kLogLineLimit)
    display_.ClearLog();

  // A failed relay connect is only recorded here. The cycle still goes on to open the server
  // session.
  try {
    // Disconnecting first makes each cycle start from a fresh connection, also when the previous
    // one was left open.
    relay_.Disconnect();
    relay_.Connect();
    display_.SetLight(Light::kRelayDatabase, LightColour::kGreen);
  } catch (const std::exception& e) {
    display_.AppendLogLine(profile_.databaseKind + "数据库连接：" + e.what());
    display_.SetLight(Light::kRelayDatabase, LightColour::kRed);
    outcome_.relayReached = false;
  }

  // Whatever the way out, the journal is closed before the session.
  auto closeAll = [this] {
    journal_.CloseJournal();
    link_.CloseSession();
  };
  try {
    link_.OpenSession(profile_.serverHost, profile_.serverPort);
    display_.SetLight(Light::kConnection, LightColour::kGreen);
    // The journal is not open yet at this point, so only the session is closed.
    if (!link_.CheckGreeting()) {
      outcome_.serverReached = false;
      display_.AppendLogLine("请升级上传程序！");
      link_.CloseSession();
      return false;
    }
    journal_.OpenJournal();
    // An exception from any phase leaves the remaining phases and the identity step unrun and ends
    // in one of the handlers below.
    for (Phase phase : kPhaseOrder) {
      const PhaseDescription& description = Describe(phase);
      if (description.reported) {
        display_.AppendLogLine(std::string(description.heading));
        // The counter is reset only at a reported phase, so that phase's summary counts from here.
        successCounter_ = 0;
      }
      RunPhase(description);
    }
    SynchroniseIdentity();
    display_.SetLight(Light::kConnection, LightColour::kGray);
    journal_.CloseJournal();
    link_.CloseSession();
    return true;
  } catch (const CommError& e) {
    closeAll();
    display_.AppendLogLine(std::string("Communication Exception: ") + e.what());
    display_.SetLight(Light::kConnection, LightColour::kRed);
    outcome_.serverReached = false;
  } catch (const std::exception& e) {
    closeAll();
    outcome_.relayReached = false;
    display_.AppendLogLine(std::string("VCL Exception: ") + e.what());
    display_.SetLight(Light::kRelayDatabase, LightColour::kRed);
  }
  // Reached only through one of the two handlers.
  return false;
}

void UploadCycle::RunPhase(const PhaseDescription& description) {
  // An empty selection skips the phase entirely: nothing is announced and no summary is written.
  db::Query& send = relay_.Select(BuildSelection(description, profile_));
  if (send.IsEmptyResult())
    return;

  // Taken before sending; the summary reports this number however many rows settle.
  const int batchSize = send.RowCount();
  link_.SendCommandLine(std::string(protocol::kAnnounce) + std::to_string(batchSize));
  // Only a reply that is exactly the ready line starts the sending. Any other reply leaves every
  // row as it is, and a reported phase still writes its summary, with a success count of 0.
  if (MatchesWholeLine(link_.ReadReplyLine(), protocol::kReady)) {
    while (!send.AtEnd()) {
      // Both texts are built from the current row before Next moves on.
      std::string statement = BuildUploadStatement(description, send, profile_);
      std::string keyClause = BuildKeyClause(description, send, profile_);
      link_.SendStatementFrame(statement);
      // Called between sending a row and reading its reply, so the caller's loop runs while the
      // server works.
      if (description.pumpsWhileWaiting && pump_)
        pump_();
      std::string reply = link_.ReadReplyLine();
      SettleRow(description, send, reply, keyClause);
      send.Next();
    }
  }

  // Example: 4 rows announced, 3 accepted and settled, gives "<time> <summaryHeading>4 <unit>，成功：3
  // <unit>".
  if (description.reported) {
    const std::string unit(description.unit);
    journal_.WriteJournalLine(Stamp() + " " + std::string(description.summaryHeading) +
                              std::to_string(batchSize) + " " + unit + "，成功：" +
                              std::to_string(successCounter_) + " " + unit);
  }
}

void UploadCycle::SettleRow(const PhaseDescription& description, const db::Query& row,
                            const std::string& reply, const std::string& keyClause) {
  // Accepted needs a whole-line match. Rejected needs only a prefix match in any case, and is
  // checked only when the reply is not accepted.
  const bool accepted = MatchesWholeLine(reply, protocol::kAccepted);
  const bool rejected = !accepted && MatchesPrefixAnyCase(reply, protocol::kRejected);
  if (description.marksSent) {
    // Any other reply (a passing failure, garbage) says nothing about the
    // row: it stays pending and goes again in a later cycle.
    if (accepted || rejected)
      RunOnRelay(BuildSettlement(description, Settlement::kSent) + keyClause);
    return;
  }
  // An accepted row counts as sent only when its settlement changed at least one relay row.
  // Otherwise the phase's maintenance failure text is logged and the counter stays.
  if (accepted) {
    RunOnRelay(BuildSettlement(description, Settlement::kAccepted) + keyClause);
    if (relay_.AffectedRows() >= 1) {
      display_.AppendLogLine("√ " + RowColumns(row, description.successColumns) + " 上传成功！" +
                             Stamp());
      ++successCounter_;
      display_.RaiseSentCounter();
    } else {
      display_.AppendLogLine(std::string(description.maintenanceFailure) + Stamp());
    }
    return;
  }
  // A reply that is neither accepted nor rejected ends here with nothing written, so the row stays
  // pending.
  if (rejected) {
    std::string message(KeywordArgument(reply, protocol::kRejected));
    display_.AppendLogLine("× " + RowColumns(row, description.rejectionColumns) + " 上传失败：" +
                           message + " " + Stamp());
    journal_.WriteJournalLine(RowColumns(row, description.journalColumns) + " 上传失败：" +
                              message);
    // A message containing PRIMARY counts as a duplicate. It is settled as kDuplicate and is left
    // out of outcome_.refused.
    const bool duplicate = message.find("PRIMARY") != std::string::npos;
    if (!duplicate)
      ++outcome_.refused;
    RunOnRelay(
        BuildSettlement(description, duplicate ? Settlement::kDuplicate : Settlement::kRejected) +
        keyClause);
  }
}

int UploadCycle::CountPending() {
  // Counted only on the connection the cycle still holds: a Stop in mid-cycle
  // closed it, and a count must never open it again.
  if (!outcome_.relayReached || !display_.ShowsPendingRows() || !relay_.Connected())
    return -1;
  try {
    int pending = 0;
    // Each count query's first field is read as text and parsed with stoi. A non-numeric field
    // throws, which gives -1 for the whole count. Example: counts of 3 and 0 give 3.
    for (const std::string& count : BuildPendingCounts(profile_))
      pending += std::stoi(relay_.Select(count).FieldAt(0).AsString());
    return pending;
  } catch (const std::exception&) {
    // The count is for the tray only; the cycle has reported what failed.
    return -1;
  }
}

// Every relay write of the cycle goes through here, so AffectedRows afterwards refers to this
// statement.
void UploadCycle::RunOnRelay(const std::string& statement) {
  relay_.Execute(statement);
}

void UploadCycle::SynchroniseIdentity() {
  journal_.WriteJournalLine(Stamp() + " 同步！");
  const std::string guid = platform::NewGuidText();
  // The line is kGuid, the agency number, a space and the new identifier.
  link_.SendCommandLine(std::string(protocol::kGuid) + profile_.agencyNumber + " " + guid);
  const std::string reply = link_.ReadReplyLine();
  if (MatchesPrefixAnyCase(reply, protocol::kGuidAccepted)) {
    // The update has no condition, so it sets GUID on every row of the identity table.
    RunOnRelay("update " + std::string(kIdentityTable) + " set GUID = '" + guid + "' ");
    // The server's time is taken over only when the identifier was stored. If ServerTime throws,
    // the clock is not set and the exception leaves this method.
    if (relay_.AffectedRows() >= 1) {
      text::DateTime serverTime = ServerTime(KeywordArgument(reply, protocol::kGuidAccepted));
      platform::SetLocalTime(serverTime);
      display_.AppendLogLine(Stamp() + " 同步信息完成！");
    }
  } else if (MatchesPrefixAnyCase(reply, protocol::kGuidRefused)) {
    display_.AppendLogLine(Stamp() + " 同步信息失败(" +
                           std::string(KeywordArgument(reply, protocol::kGuidRefused)) + ")");
  }
}

}  // namespace pelvar::upload
