/*
 * Builds the list of relay tables from the phase descriptions and the SQL that counts, lists and
 * requeues rows by send state. Collect runs once through the function-local static in RelayTables,
 * merging phases that share a relay table and gathering every column those phases read, with the
 * identity table appended last. Every state statement ends in the same send-state and agency
 * condition, and requeue statements add per-row key conditions that compare values byte for byte.
 */
#include "upload/RelayTables.h"

#include <algorithm>

#include "text/Strings.h"
#include "upload/Statements.h"

namespace pelvar::upload {
namespace {

using text::SqlDialect;

SqlDialect Dialect(const SiteProfile& profile) {
  return IsSqlServer(profile.databaseKind) ? SqlDialect::kSqlServer : SqlDialect::kMySql;
}

// A text literal of a relay statement: N'…' on SQL Server, as in the cycle's.
std::string TextLiteral(const std::string& value, SqlDialect dialect) {
  // Values are escaped for the dialect before quoting.
  return (dialect == SqlDialect::kSqlServer ? "N'" : "'") + text::EscapeSqlLiteral(value, dialect) +
         "'";
}

// " where SENDFLAG in (<flags>) and JCDWBH=<agency>".
std::string StateCondition(const std::vector<int>& flags, const SiteProfile& profile) {
  // Flags {10, 100} give " where SENDFLAG in (10,100) and JCDWBH=" followed by the agency literal.
  std::string list;
  for (int flag : flags)
    list += (list.empty() ? "" : ",") + std::to_string(flag);
  return " where SENDFLAG in (" + list +
         ") and JCDWBH=" + TextLiteral(profile.agencyNumber, Dialect(profile));
}

void Add(std::vector<std::string>& columns, std::string_view name) {
  // Empty names end the description's arrays; duplicates are found ignoring case and the first
  // spelling is kept.
  if (name.empty())
    return;
  std::string column(name);
  for (const std::string& known : columns) {
    if (text::EqualsNoCase(known, column))
      return;
  }
  columns.push_back(column);
}

std::vector<RelayTable> Collect() {
  std::vector<RelayTable> tables;
  for (Phase phase : kPhaseOrder) {
    const PhaseDescription& description = Describe(phase);
    auto found = std::find_if(tables.begin(), tables.end(), [&](const RelayTable& table) {
      return table.name == description.relayTable;
    });
    if (found == tables.end()) {
      // A table first seen takes this phase as settling phase and starts with the agency and
      // send-state columns.
      tables.push_back({description.relayTable, phase, {"JCDWBH", "SENDFLAG"}});
      found = tables.end() - 1;
    }
    // The phase that marks refusals owns the table's refused rows.
    if (!description.marksSent)
      found->settlingPhase = phase;
    std::vector<std::string>& columns = found->columns;
    for (std::string_view name : description.selectedColumns)
      Add(columns, name);
    for (const KeyColumn& key : description.keyColumns) {
      if (key.form != KeyForm::kAgency)
        Add(columns, key.name);
    }
    // A phase with revision tables reads BGXGCOUNT to tell a revised row.
    if (!description.revisionTables.front().empty())
      Add(columns, "BGXGCOUNT");
    for (const auto* names : {&description.successColumns, &description.rejectionColumns,
                              &description.journalColumns}) {
      for (std::string_view name : *names)
        Add(columns, name);
    }
  }
  // kProjects is only a placeholder here; every caller skips the identity table by name.
  tables.push_back({kIdentityTable, Phase::kProjects, {"dwbh", "GUID"}});
  return tables;
}

}  // namespace

const std::vector<RelayTable>& RelayTables() {
  // Built on first call; function-local static initialization is thread-safe in C++11 and later.
  static const std::vector<RelayTable> tables = Collect();
  return tables;
}

std::optional<RelayTable> FindSendingTable(std::string_view name) {
  for (const RelayTable& table : RelayTables()) {
    // Matched ignoring case; the identity table is never returned.
    if (table.name != kIdentityTable && text::EqualsNoCase(table.name, name))
      return table;
  }
  return std::nullopt;
}

std::vector<std::string> KeyColumnNames(Phase phase) {
  std::vector<std::string> names;
  for (const KeyColumn& key : Describe(phase).keyColumns) {
    if (!key.name.empty() && key.form != KeyForm::kAgency)
      names.emplace_back(key.name);
  }
  return names;
}

std::string BuildStateSelection(Phase phase, const std::vector<int>& flags,
                                const SiteProfile& profile) {
  return "select * from " + std::string(Describe(phase).relayTable) +
         StateCondition(flags, profile);
}

std::string BuildStateCount(Phase phase, const std::vector<int>& flags,
                            const SiteProfile& profile) {
  return "select count(*) from " + std::string(Describe(phase).relayTable) +
         StateCondition(flags, profile);
}

std::vector<std::string> BuildPendingCounts(const SiteProfile& profile) {
  std::vector<std::string> counts;
  for (const RelayTable& table : RelayTables()) {
    if (table.name == kIdentityTable)
      continue;
    std::vector<int> flags = {kPending};
    // A table settled by another phase but also used by kProjects counts kProjectSent rows as
    // pending too, so JCJG_RPTINFO counts SENDFLAG in (0,1).
    if (table.settlingPhase != Phase::kProjects &&
        Describe(Phase::kProjects).relayTable == table.name)
      flags.push_back(kProjectSent);
    counts.push_back(BuildStateCount(table.settlingPhase, flags, profile));
  }
  return counts;
}

std::string BuildStateCounts(std::string_view table) {
  // Covers every agency in the table, unlike the other state statements.
  return "select JCDWBH, SENDFLAG, count(*) from " + std::string(table) +
         " group by JCDWBH, SENDFLAG order by JCDWBH, SENDFLAG";
}

namespace {

// " and <key columns hold exactly key>".
std::string KeyCondition(Phase phase, const std::vector<std::string>& key, SqlDialect dialect) {
  std::string condition;
  std::size_t next = 0;
  // Key values are used in the order of the non-agency key columns; building stops at the first
  // empty column name or when the values run out.
  for (const KeyColumn& column : Describe(phase).keyColumns) {
    if (column.name.empty() || next == key.size())
      break;
    if (column.form == KeyForm::kAgency)
      continue;
    const std::string name(column.name);
    const std::string& value = key[next++];
    if (column.form == KeyForm::kDateTime) {
      // Date-time values compare with plain equality; an empty value stands for NULL.
      condition +=
          " and " + (value.empty() ? name + " IS NULL"
                                   : name + "='" + text::EscapeSqlLiteral(value, dialect) + "'");
      continue;
    }
    // The equality finds the rows through the column's index; the second
    // comparison drops those that equal the value only by collation (another
    // case, trailing blanks).
    std::string exact;
    if (dialect == SqlDialect::kSqlServer) {
      // Appending "." to both sides keeps trailing blanks significant, which padded equality
      // ignores, and BIN2 compares by code point: a column "AB" gives "AB." and does not equal the
      // value "AB " given as "AB .".
      exact = name + "=" + TextLiteral(value, dialect) + " and (" + name +
              "+N'.') collate Latin1_General_BIN2=" + TextLiteral(value + ".", dialect);
    } else {
      exact = name + "=" + TextLiteral(value, dialect) + " and binary convert(" + name +
              " using utf8mb4)=binary convert(" + TextLiteral(value, dialect) + " using utf8mb4)";
    }
    // An empty value also matches a NULL column.
    condition += value.empty() ? " and (" + name + " IS NULL or " + exact + ")" : " and " + exact;
  }
  return condition;
}

std::string RequeueHead(Phase phase, const std::vector<int>& flags, const SiteProfile& profile) {
  return "update " + std::string(Describe(phase).relayTable) + " set SENDFLAG=0" +
         StateCondition(flags, profile);
}

}  // namespace

std::string BuildRequeue(Phase phase, const std::vector<int>& flags,
                         const std::vector<std::string>& key, const SiteProfile& profile) {
  return RequeueHead(phase, flags, profile) + KeyCondition(phase, key, Dialect(profile));
}

std::string BuildRequeueAny(Phase phase, const std::vector<int>& flags,
                            const std::vector<std::vector<std::string>>& keys,
                            const SiteProfile& profile) {
  std::string any;
  for (const std::vector<std::string>& key : keys) {
    // Each condition without its leading " and ".
    const std::string condition = KeyCondition(phase, key, Dialect(profile));
    // substr(5) removes the leading " and "; a key that yields no condition becomes 1=1 and so
    // matches every row in the state. Two keys give "(A) or (B)".
    any += (any.empty() ? "(" : " or (") + (condition.empty() ? "1=1" : condition.substr(5)) + ")";
  }
  return RequeueHead(phase, flags, profile) + " and (" + any + ")";
}

}  // namespace pelvar::upload
