/*
 * Builds the SQL text of the upload cycle: the server insert for a relay row, the selection of a
 * phase's pending relay rows, and the settle statements that a key clause completes. Phase
 * descriptions supply tables, key columns and flags. Row values come from the current row of a
 * db::Query, and server text always uses MySQL escaping.
 */
#include "upload/Statements.h"

#include "text/Regional.h"
#include "text/Strings.h"

namespace pelvar::upload {
namespace {

using text::SqlDialect;

// Statements for the server always use the MySQL dialect (they carry
// CURRENT_TIMESTAMP()); relay statements use the relay kind's.
SqlDialect RelayDialect(const std::string& databaseKind) {
  return IsSqlServer(databaseKind) ? SqlDialect::kSqlServer : SqlDialect::kMySql;
}

// Escapes only: every caller adds the surrounding quotes itself, and TextLiteral adds N' on SQL
// Server.
std::string Quoted(const std::string& value, SqlDialect dialect) {
  return text::EscapeSqlLiteral(value, dialect);
}

// A text literal of a relay statement: N'…' on SQL Server, so that Chinese
// text keeps its characters whatever the server's default collation.
std::string TextLiteral(const std::string& value, SqlDialect dialect) {
  return (dialect == SqlDialect::kSqlServer ? "N'" : "'") + Quoted(value, dialect) + "'";
}

// A date-time key column: with milliseconds on SQL Server, its text form on
// MySQL. A SQL Server value with digits below the millisecond (datetime2)
// keeps every one of them, after a point, or it would match nothing.
std::string KeyDateTime(const db::Query& row, std::string_view name, SqlDialect dialect) {
  const db::Field& field = row.FieldNamed(std::string(name));
  if (dialect != SqlDialect::kSqlServer)
    return field.AsString();
  std::string key = text::KeyDateTime(field.AsDateTime());
  std::string finer = field.SubMillisecondDigits();
  // Empty or all-zero finer digits leave the millisecond key as it is. Otherwise the character
  // before the last three millisecond digits becomes a point and the finer digits follow, e.g.
  // milliseconds 789 with finer digits 4500 end the key in .7894500.
  if (finer.find_first_not_of('0') == std::string::npos)
    return key;
  key[key.size() - 4] = '.';
  return key + finer;
}

// Which row a key clause is for: the relay row as it is stored, or the
// server's copy, which holds the values as they were sent.
enum class KeyTarget { kStoredRow, kServerCopy };

// The unescaped value a key column compares with. Trimmed columns are trimmed only for the server
// copy, because BuildValueList sent them trimmed; the stored relay row keeps its text as it is.
std::string KeyValue(const KeyColumn& column, const db::Query& row, const std::string& agencyNumber,
                     SqlDialect dialect, KeyTarget target) {
  switch (column.form) {
    case KeyForm::kAgency:
      return agencyNumber;
    case KeyForm::kTrimmed:
      if (target == KeyTarget::kServerCopy)
        return text::Trim(row.FieldNamed(std::string(column.name)).AsString());
      return row.FieldNamed(std::string(column.name)).AsString();
    case KeyForm::kUntrimmed:
      return row.FieldNamed(std::string(column.name)).AsString();
    case KeyForm::kDateTime:
      return KeyDateTime(row, column.name, dialect);
  }
  return {};
}

std::string KeyClause(const PhaseDescription& description, const db::Query& row,
                      const std::string& agencyNumber, SqlDialect dialect, KeyTarget target) {
  // Pairs are joined by "and " and each ends with a blank, e.g. columns K1 and K2 give "K1=N'a'
  // and K2=N'b' " on SQL Server. The column list ends at the first empty name.
  std::string clause;
  for (const KeyColumn& column : description.keyColumns) {
    if (column.name.empty())
      break;
    if (!clause.empty())
      clause += "and ";
    clause += column.name;
    // A NULL equals nothing, not even itself: only "is null" finds its row.
    if (target == KeyTarget::kStoredRow && column.form != KeyForm::kAgency &&
        row.FieldNamed(std::string(column.name)).IsNull()) {
      clause += " IS NULL ";
      continue;
    }
    clause += '=';
    std::string value = KeyValue(column, row, agencyNumber, dialect, target);
    // Date-time values take plain quotes even on SQL Server; every other value goes through
    // TextLiteral.
    if (column.form == KeyForm::kDateTime) {
      clause += "'" + Quoted(value, dialect) + "'";
    } else {
      clause += TextLiteral(value, dialect);
    }
    clause += ' ';
  }
  return clause;
}

}  // namespace

std::string BuildValueList(const db::Query& row, ValueListMode mode) {
  std::string list;
  // Starts at index 1 because the first field is never sent, e.g. fields (id, 'ab ', NULL integer)
  // in null-aware mode give "'ab','0',".
  for (int i = 1; i < row.FieldCount(); ++i) {
    const db::Field& field = row.FieldAt(i);
    bool numeric =
        field.DataType() == db::FieldKind::kInteger || field.DataType() == db::FieldKind::kFloat;
    if (mode == ValueListMode::kNullAware && numeric && field.IsNull()) {
      list += "'0',";
    } else {
      list += '\'';
      list += Quoted(text::Trim(field.AsString()), SqlDialect::kMySql);
      list += "',";
    }
  }
  return list;
}

std::string BuildUploadStatement(const PhaseDescription& description, const db::Query& row,
                                 const SiteProfile& profile) {
  std::string values = BuildValueList(
      row, description.nullAwareValues ? ValueListMode::kNullAware : ValueListMode::kPlain);
  // Removing the trailing comma lets description.valuesTail or the closing parenthesis follow the
  // last value directly.
  if (description.dropsLastComma && !values.empty())
    values.pop_back();
  std::string statement = "insert into ";
  statement += description.serverTable;
  statement += " values ('" + Quoted(profile.agencyNumber, SqlDialect::kMySql) + "'," + values;
  statement += description.valuesTail;
  // The site code is appended as it stands, without quotes or escaping.
  statement += description.withSiteCode ? profile.siteCode + ");" : ")";
  // An empty first revision table means the phase has none. A revised report (BGXGCOUNT above 0)
  // first deletes the server's copies by the server-copy key, e.g. tables A and B give "delete
  // from A where K; delete from B where K;insert into ...".
  if (!description.revisionTables.front().empty() && row.FieldNamed("BGXGCOUNT").AsInteger() > 0) {
    const std::string key = KeyClause(description, row, profile.agencyNumber, SqlDialect::kMySql,
                                      KeyTarget::kServerCopy);
    std::string deletions;
    for (std::string_view table : description.revisionTables) {
      if (!deletions.empty())
        deletions += "; ";
      deletions += "delete from ";
      deletions += table;
      deletions += " where " + key;
    }
    statement = deletions + ";" + statement;
  }
  return statement;
}

std::string BuildKeyClause(const PhaseDescription& description, const db::Query& row,
                           const SiteProfile& profile) {
  return KeyClause(description, row, profile.agencyNumber, RelayDialect(profile.databaseKind),
                   KeyTarget::kStoredRow);
}

// Skips agency columns, so the values follow the key clause's order without the agency, and stops
// at the first empty name as KeyClause does.
std::vector<std::string> KeyValues(const PhaseDescription& description, const db::Query& row,
                                   const SiteProfile& profile) {
  std::vector<std::string> values;
  for (const KeyColumn& column : description.keyColumns) {
    if (column.name.empty())
      break;
    if (column.form != KeyForm::kAgency)
      values.push_back(KeyValue(column, row, profile.agencyNumber,
                                RelayDialect(profile.databaseKind), KeyTarget::kStoredRow));
  }
  return values;
}

std::string RowColumns(const db::Query& row, const std::array<std::string_view, 2>& names) {
  std::string joined;
  // At most two names: {"A", ""} gives only column A's text, and {"A", "B"} gives both texts
  // joined by a blank.
  for (std::size_t i = 0; i < names.size() && !names[i].empty(); ++i) {
    if (i > 0)
      joined += ' ';
    joined += row.FieldNamed(std::string(names[i])).AsString();
  }
  return joined;
}

std::string BuildSelection(const PhaseDescription& description, const SiteProfile& profile) {
  const bool sqlServer = IsSqlServer(profile.databaseKind);
  std::string columns;
  for (std::string_view column : description.selectedColumns) {
    if (column.empty())
      break;
    columns += (columns.empty() ? "" : ",") + std::string(column);
  }
  std::string selection = sqlServer ? "select top " + std::to_string(kBatchLimit) + " " : "select ";
  selection += columns.empty() ? "*" : columns;
  selection += " from " + std::string(description.relayTable) +
               " where SENDFLAG=" + std::to_string(description.selectedFlag) + " and JCDWBH=";
  selection += sqlServer ? "N'" : "'";
  selection += Quoted(profile.agencyNumber, RelayDialect(profile.databaseKind)) + "'";
  // A row is held back while the reports table has a row with the same JCDWBH and YPDBH that is
  // still pending or project-sent.
  if (description.waitsForReport) {
    const std::string table(description.relayTable);
    selection += " and not exists (select 1 from " +
                 std::string(Describe(Phase::kReports).relayTable) + " r where r.JCDWBH=" + table +
                 ".JCDWBH and r.YPDBH=" + table + ".YPDBH and r.SENDFLAG in (" +
                 std::to_string(kPending) + "," + std::to_string(kProjectSent) + "))";
  }
  if (!sqlServer)
    selection += " limit 0," + std::to_string(kBatchLimit);
  else if (description.sqlServerSelectionEndsWithBlank)
    selection += ' ';
  return selection;
}

// Each statement ends with "where " or "and " so that BuildKeyClause's clause can be appended
// directly. kSent changes only rows still in the phase's selected flag, and kRejected marks the
// row refused.
std::string BuildSettlement(const PhaseDescription& description, Settlement settlement) {
  const std::string table(description.relayTable);
  switch (settlement) {
    case Settlement::kSent:
      return "update " + table + " set SENDFLAG=" + std::to_string(kProjectSent) +
             " where SENDFLAG=" + std::to_string(description.selectedFlag) + " and ";
    case Settlement::kAccepted:
      return "delete from " + table + "  where ";
    case Settlement::kDuplicate:
      return "update " + table + " set SENDFLAG=" + std::to_string(kRefusedDuplicate) + " where ";
    case Settlement::kRejected:
      break;
  }
  return "update " + table + " set SENDFLAG=" + std::to_string(kRefused) + " where ";
}

}  // namespace pelvar::upload
