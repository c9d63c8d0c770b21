#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/Query.h"
#include "upload/Phase.h"
#include "upload/SiteProfile.h"

namespace pelvar::upload {

// The relay tables as the cycle uses them, derived from the phase table, for
// the operator's tools (check, status, preview, rejected, requeue).

struct RelayTable {
  std::string_view name;
  // The phase whose key clause and refusal settlements apply to its rows.
  Phase settlingPhase;
  // JCDWBH, SENDFLAG and every column the cycle selects by name, keys by or
  // writes, without repetition.
  std::vector<std::string> columns;
};

// The four tables rows are sent from, in the order of their first phase,
// then the identity table (whose columns are dwbh and GUID).
const std::vector<RelayTable>& RelayTables();

// The sending table named name (case ignored); nothing for another name or
// the identity table.
std::optional<RelayTable> FindSendingTable(std::string_view name);

// The key columns of the table's rows that are columns of the row (the
// agency number left out), in the key clause's order.
std::vector<std::string> KeyColumnNames(Phase phase);

// "select * from <table> where SENDFLAG in (<flags>) and JCDWBH='<agency>'"
// (flags comma-separated), in the relay kind's dialect (N'<agency>' on SQL
// Server).
std::string BuildStateSelection(Phase phase, const std::vector<int>& flags,
                                const SiteProfile& profile);

// The same rows counted: "select count(*) from <table> where ...".
std::string BuildStateCount(Phase phase, const std::vector<int>& flags, const SiteProfile& profile);

// One "select count(*) ..." per sending table: the agency's rows the cycle
// has still to send (pending, and project-sent reports).
std::vector<std::string> BuildPendingCounts(const SiteProfile& profile);

// Counts per agency and send state: rows of JCDWBH, SENDFLAG, count.
std::string BuildStateCounts(std::string_view table);

// One statement that sets the agency's rows of the phase's table in one of
// flags back to pending, only those whose first key columns (see
// KeyColumnNames) hold exactly the given values, byte for byte whatever the
// column's collation (a date-time as KeyValues gives it; an empty value also
// finds a NULL).
std::string BuildRequeue(Phase phase, const std::vector<int>& flags,
                         const std::vector<std::string>& key, const SiteProfile& profile);

// The same for the rows with any of keys, in one statement.
std::string BuildRequeueAny(Phase phase, const std::vector<int>& flags,
                            const std::vector<std::vector<std::string>>& keys,
                            const SiteProfile& profile);

}  // namespace pelvar::upload
