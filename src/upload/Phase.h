#pragma once

#include <array>
#include <string>
#include <string_view>

#include "db/DatabaseKind.h"

namespace pelvar::upload {

// The five upload phases, run in this order in every cycle.
enum class Phase {
  kProjects,
  kReports,
  kReportProjectLinks,
  kModifications,
  kAutomaticReadings,
};

inline constexpr std::array<Phase, 5> kPhaseOrder = {
    Phase::kProjects, Phase::kReports, Phase::kReportProjectLinks, Phase::kModifications,
    Phase::kAutomaticReadings};

// How a key column's value enters the clause that finds a row again.
enum class KeyForm {
  kAgency,     // the agency number, not a column of the row
  kTrimmed,    // the column's text; trimmed in the server's copy of the clause
  kUntrimmed,  // the column's text as it is
  kDateTime,   // with milliseconds on SQL Server, the column's text on MySQL
};

struct KeyColumn {
  std::string_view name;  // empty: no further key column
  KeyForm form = KeyForm::kUntrimmed;
};

// Send states a relay row can be in (its SENDFLAG).
inline constexpr int kPending = 0;
inline constexpr int kProjectSent = 1;  // JCJG_RPTINFO only: project columns sent
inline constexpr int kRefusedDuplicate = 10;
inline constexpr int kRefused = 100;

// The most rows a phase selects in one cycle.
inline constexpr int kBatchLimit = 30;

// The table the agency's identifier is stored in (columns dwbh and GUID).
inline constexpr std::string_view kIdentityTable = "JCJG_CUSER";

// Everything that differs from one phase to the next: its tables, the rows
// it selects, how it settles them and what it writes to the log view and
// the journal. The selection and settle statements are made from it (see
// Statements.h). Texts are byte-exact; column lists end at the first empty
// name.
struct PhaseDescription {
  std::string_view name;  // on the command line of pelvar-cli
  std::string_view relayTable;
  std::string_view serverTable;

  // The selection: at most kBatchLimit rows of the agency in selectedFlag,
  // with the columns named (every column when none is). Links and
  // modification records of a sample whose report still waits (kPending or
  // kProjectSent) stay behind while waitsForReport: a revised report clears
  // the server's links and modifications of its sample before it is
  // inserted. The SQL Server form of some phases ends with a blank.
  std::array<std::string_view, 8> selectedColumns;
  int selectedFlag;
  bool waitsForReport;
  bool sqlServerSelectionEndsWithBlank;

  // The columns that find the current row again, joined with " and ". The
  // agency number comes first, so that settling touches only the rows of
  // the agency the selection chose, however many agencies share the relay.
  std::array<KeyColumn, 4> keyColumns;

  // The server statement: "insert into " serverTable " values ('" agency
  // "'," values valuesTail, then site code and ");" when withSiteCode, ")"
  // otherwise. A values list without its last comma when dropsLastComma.
  bool nullAwareValues;
  bool dropsLastComma;
  std::string_view valuesTail;
  bool withSiteCode;
  // Server tables cleared by the row's key before a revised row (one whose
  // BGXGCOUNT is above 0) is inserted again.
  std::array<std::string_view, 3> revisionTables;

  // How a sent row is settled (the statement followed by the key clause).
  // When marksSent, a row is marked kProjectSent once the reply accepts or
  // rejects it; any other reply leaves it pending. Otherwise an accepted
  // row is deleted, a rejected one marked kRefusedDuplicate ("PRIMARY" in
  // the message) or kRefused.
  bool marksSent;

  // Whether the phase writes a heading, a line per settled row and a
  // journal summary, and lets the pump run while a row's reply is awaited.
  bool reported;
  bool pumpsWhileWaiting;

  // Log view and journal texts.
  std::string_view heading;                          // log view, before the phase
  std::string_view summaryHeading;                   // journal, the phase's summary
  std::string_view unit;                             // 份 or 条
  std::string_view maintenanceFailure;               // log view, accepted row not deleted
  std::array<std::string_view, 2> successColumns;    // "√ " ... " 上传成功！"
  std::array<std::string_view, 2> rejectionColumns;  // "× " ... " 上传失败："
  std::array<std::string_view, 2> journalColumns;    // journal, rejected row
};

// The phase's description; valid for the whole run of the program.
const PhaseDescription& Describe(Phase phase);

// The relay database kind: exactly "SQL Server" selects the SQL Server forms,
// anything else the MySQL forms.
using db::IsSqlServer;

}  // namespace pelvar::upload
