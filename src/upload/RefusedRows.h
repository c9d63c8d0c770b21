#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "relay/RelayConnection.h"
#include "upload/RelayTables.h"
#include "upload/SiteProfile.h"

namespace pelvar::upload {

// The rows the server refused (send state 10 or 100) as the operator's tools
// show them: `pelvar-cli rejected` and the refused-rows window read them
// through here, so both list the same rows with the same reasons.

// One journal line with the day of the journal file that holds it.
struct JournalLine {
  std::string day;  // "yyyy-MM-dd" of the file's day
  std::string text;
};

// The lines of the journal files of the last days days (today included),
// oldest first, in UTF-8. Unreadable files are left out.
std::vector<JournalLine> RecentJournalLines(int days);

// The journal's days searched for refusals.
inline constexpr int kJournalSearchDays = 62;

// Shown for a row whose refusal the journal does not hold.
inline constexpr const char* kNoJournalLine = "（近 62 天的日志中没有记录）";

// One refused row of this agency.
struct RefusedRow {
  std::string_view table;         // the relay table's name
  std::vector<std::string> keys;  // its key texts, as KeyValues gives them
  int flag = 0;                   // kRefusedDuplicate or kRefused
  std::string line;               // the journal's refusal line; empty: not found
  std::string day;                // that line's day; empty when not found

  // The server's message: line after " 上传失败：" (empty when not found).
  std::string Reason() const;
  // What the operator's tools show: the key texts joined with blanks; the
  // message, or kNoJournalLine when the journal has no line.
  std::string KeyText() const;
  std::string ReasonText() const;
};

// The agency's rows in one of flags (both refusal states when empty) of every
// sending table, or only of table, each with its journal line where journal
// has one, newest first (by the day and place of the refusal; rows the
// journal does not know last). Throws the database library's Error.
std::vector<RefusedRow> ReadRefusedRows(relay::RelayConnection& relay, const SiteProfile& profile,
                                        const std::vector<JournalLine>& journal,
                                        std::optional<RelayTable> only = std::nullopt,
                                        const std::vector<int>& flags = {});

// What RequeueRefusedRows did per table.
struct RequeueResult {
  std::string_view table;
  long long expected = 0;  // the rows chosen, counted afresh before changing
  long long changed = 0;   // what the change touched; undone unless == expected
};

// Statements run together whose changes are kept only when they changed
// exactly expected rows.
struct ExpectedChange {
  std::vector<std::string> statements;
  long long expected = 0;
};

// Runs every change's statements in one transaction on the relay and keeps
// them only when each change touched exactly its expected rows, else rolls
// everything back; the rows each change touched. Throws the database
// library's Error (after rolling back).
std::vector<long long> ExecuteExpecting(relay::RelayConnection& relay, const SiteProfile& profile,
                                        const std::vector<ExpectedChange>& changes);

// Sets rows back to pending (the agency's rows with exactly their keys, still
// refused) in one transaction: kept only when every table changed exactly
// the rows counted for it, else rolled back. Writes one "重新排队" journal
// line per table changed. Throws the database library's Error.
std::vector<RequeueResult> RequeueRefusedRows(relay::RelayConnection& relay,
                                              const SiteProfile& profile,
                                              const std::vector<RefusedRow>& rows);

}  // namespace pelvar::upload
