/*
 * Holds one constant description per upload phase and maps each Phase value to its description
 * through Describe. The five descriptions are constexpr objects in an unnamed namespace, so the
 * references Describe returns stay valid for the whole run. Each table spells out every field,
 * empty ones included, and C++20 designated initializers must follow the declaration order of
 * PhaseDescription. Statement builders and the relay-table collection read these tables and never
 * change them.
 */
#include "upload/Phase.h"

namespace pelvar::upload {
namespace {

// The only phase with marksSent set and with named selected columns: it takes pending rows of
// JCJG_RPTINFO and marks them kProjectSent. Because reported is false it writes no heading, row
// lines or summary, which is why all its texts are empty.
constexpr PhaseDescription kProjects = {
    .name = "projects",
    .relayTable = "JCJG_RPTINFO",
    .serverTable = "JCJG_JCDW_GC",
    .selectedColumns = {"YPDBH", "GCBH", "ZJZBH", "SJH", "GCMC", "JSDW", "SGDW", "JLDW"},
    .selectedFlag = kPending,
    .waitsForReport = false,
    .sqlServerSelectionEndsWithBlank = true,
    .keyColumns = {{{"JCDWBH", KeyForm::kAgency}, {"YPDBH", KeyForm::kTrimmed}}},
    .nullAwareValues = false,
    .dropsLastComma = false,
    .valuesTail = "",
    .withSiteCode = true,
    .revisionTables = {},
    .marksSent = true,
    .reported = false,
    .pumpsWhileWaiting = false,
    .heading = "",
    .summaryHeading = "",
    .unit = "",
    .maintenanceFailure = "",
    .successColumns = {},
    .rejectionColumns = {},
    .journalColumns = {},
};

// Shares JCJG_RPTINFO with kProjects but selects rows already in kProjectSent, so a report row
// goes to the server only after its project columns have been sent. It is the only phase with
// revision tables, so a revised report first clears its rows in those three server tables.
constexpr PhaseDescription kReports = {
    .name = "reports",
    .relayTable = "JCJG_RPTINFO",
    .serverTable = "JCJG_JCDW_RPTINFO",
    .selectedColumns = {},
    .selectedFlag = kProjectSent,
    .waitsForReport = false,
    .sqlServerSelectionEndsWithBlank = true,
    .keyColumns = {{{"JCDWBH", KeyForm::kAgency}, {"YPDBH", KeyForm::kTrimmed}}},
    .nullAwareValues = true,
    .dropsLastComma = false,
    .valuesTail = "CURRENT_TIMESTAMP(),0 ,",
    .withSiteCode = true,
    .revisionTables = {"JCJG_JCDW_RPTINFO", "JCJG_JCDW_GC_RPT", "JCJG_JCDW_ALTER"},
    .marksSent = false,
    .reported = true,
    .pumpsWhileWaiting = false,
    .heading = "上传检测报告信息记录：",
    .summaryHeading = "上传检测报告信息：",
    .unit = "份",
    .maintenanceFailure = "×维护本地已上传的报告信息失败。",
    .successColumns = {"BGBH"},
    .rejectionColumns = {"BGBH"},
    .journalColumns = {"BGRQ", "BGBH"},
};

// The only phase that both drops the values list's last comma and leaves out the site code, so its
// insert ends with ")" and has no tail. It waits for the report and lets the pump run while a
// reply is awaited.
constexpr PhaseDescription kReportProjectLinks = {
    .name = "report-projects",
    .relayTable = "JCJG_GC_RPT",
    .serverTable = "JCJG_JCDW_GC_RPT",
    .selectedColumns = {},
    .selectedFlag = kPending,
    .waitsForReport = true,
    .sqlServerSelectionEndsWithBlank = false,
    .keyColumns = {{{"JCDWBH", KeyForm::kAgency},
                    {"YPDBH", KeyForm::kUntrimmed},
                    {"GCBH", KeyForm::kUntrimmed}}},
    .nullAwareValues = true,
    .dropsLastComma = true,
    .valuesTail = "",
    .withSiteCode = false,
    .revisionTables = {},
    .marksSent = false,
    .reported = true,
    .pumpsWhileWaiting = true,
    .heading = "上传检测报告适用工程记录：",
    .summaryHeading = "上传检测报告适用工程记录：",
    .unit = "条",
    .maintenanceFailure = "×维护本地已上传的工程报告信息失败。",
    .successColumns = {"GCMC"},
    .rejectionColumns = {"GCMC"},
    .journalColumns = {"SJH", "GCMC"},
};

// XGSJ uses the date-time key form, so on SQL Server the row is found again with milliseconds
// included; like the links it waits for the row's report.
constexpr PhaseDescription kModifications = {
    .name = "modifications",
    .relayTable = "JCJG_ALTER",
    .serverTable = "JCJG_JCDW_ALTER",
    .selectedColumns = {},
    .selectedFlag = kPending,
    .waitsForReport = true,
    .sqlServerSelectionEndsWithBlank = false,
    .keyColumns = {{{"JCDWBH", KeyForm::kAgency},
                    {"YPDBH", KeyForm::kUntrimmed},
                    {"XGSJ", KeyForm::kDateTime}}},
    .nullAwareValues = true,
    .dropsLastComma = false,
    .valuesTail = "CURRENT_TIMESTAMP(),0,",
    .withSiteCode = true,
    .revisionTables = {},
    .marksSent = false,
    .reported = true,
    .pumpsWhileWaiting = true,
    .heading = "上传修改记录：",
    .summaryHeading = "上传修改记录：",
    .unit = "条",
    .maintenanceFailure = "×维护已上传的修改记录失败。",
    .successColumns = {"RWDBH", "XGSJ"},
    .rejectionColumns = {"RWDBH"},
    .journalColumns = {"RWDBH", "XGSJ"},
};

// The only phase that fills all four key slots: the agency, RWDBH and two date-time columns. It
// does not wait for a report.
constexpr PhaseDescription kAutomaticReadings = {
    .name = "readings",
    .relayTable = "JCJG_AUTO",
    .serverTable = "JCJG_JCDW_AUTO",
    .selectedColumns = {},
    .selectedFlag = kPending,
    .waitsForReport = false,
    .sqlServerSelectionEndsWithBlank = false,
    .keyColumns = {{{"JCDWBH", KeyForm::kAgency},
                    {"RWDBH", KeyForm::kUntrimmed},
                    {"SYSJ", KeyForm::kDateTime},
                    {"CUSTOMSJ", KeyForm::kDateTime}}},
    .nullAwareValues = true,
    .dropsLastComma = false,
    .valuesTail = "CURRENT_TIMESTAMP(),0,",
    .withSiteCode = true,
    .revisionTables = {},
    .marksSent = false,
    .reported = true,
    .pumpsWhileWaiting = true,
    .heading = "上传自动采集记录：",
    .summaryHeading = "上传自动采集记录：",
    .unit = "条",
    .maintenanceFailure = "×维护已上传的自动采集数据失败。",
    .successColumns = {"RWDBH", "SYSJ"},
    .rejectionColumns = {"RWDBH", "SYSJ"},
    .journalColumns = {"RWDBH", "SYSJ"},
};

}  // namespace

// The named cases return their table; kAutomaticReadings breaks out to the final return, which
// also serves any value outside the enum, so every call yields a valid reference
// (static_cast<Phase>(7) gives kAutomaticReadings).
const PhaseDescription& Describe(Phase phase) {
  switch (phase) {
    case Phase::kProjects:
      return kProjects;
    case Phase::kReports:
      return kReports;
    case Phase::kReportProjectLinks:
      return kReportProjectLinks;
    case Phase::kModifications:
      return kModifications;
    case Phase::kAutomaticReadings:
      break;
  }
  return kAutomaticReadings;
}

}  // namespace pelvar::upload
