#pragma once

// Many refused rows as a day of a server refusing everything leaves them:
// for the benchmarks of the operator's tools.

#include <string>

#include "CliTestSettings.h"
#include "relay/RelayConnection.h"
#include "support/TempPrefix.h"
#include "support/TestDatabase.h"
#include "upload/Journal.h"
#include "upload/RelayTables.h"
#include "upload/Statements.h"

namespace pelvar::bench {

// perTable refused rows in each relay table of agency J0001.
inline void Fill(test::TestDatabase& relay, int perTable) {
  const std::string seq = " FROM seq_1_to_" + std::to_string(perTable);
  const std::string flag = "IF(seq % 2, 100, 10)";
  relay.Run(
      "INSERT INTO JCJG_RPTINFO SELECT 'J0001', CONCAT('YP-', seq), CONCAT('GC-', seq), 'Z1', "
      "'S1', '新城小区', '建设', '施工', '监理', CONCAT('BG-', seq), '2024-03-04' + INTERVAL "
      "seq % 900 DAY, '抗压', '合格', 3, 1.5, 25, '2024-03-04 09:11:00', 0, " +
      flag + seq);
  relay.Run(
      "INSERT INTO JCJG_GC_RPT SELECT 'J0001', CONCAT('YP-', seq), CONCAT('GC-', seq), "
      "CONCAT('SJ-', seq), '新城小区', " +
      flag + seq);
  relay.Run(
      "INSERT INTO JCJG_ALTER SELECT 'J0001', CONCAT('YP-', seq), '2024-01-01' + INTERVAL seq "
      "SECOND, CONCAT('RW-', seq), '改', '错', '张三', " +
      flag + seq);
  relay.Run(
      "INSERT INTO JCJG_AUTO SELECT 'J0001', CONCAT('RW-', seq), '2024-01-01' + INTERVAL seq "
      "SECOND, '2024-01-01 08:00:00', 'SB', 'SJ', 1.5, 2.5, 3, " +
      flag + seq);
}

// The journal lines the cycles would have written for the refused rows. With
// someUnknown, one row in ten has no line of its own: half of those only an
// older line naming their key values, the rest none at all.
inline void WriteRefusals(pelvar::relay::RelayConnection& relay, const upload::SiteProfile& profile,
                          bool someUnknown = false) {
  upload::Journal::EnsureJournalFolder();
  upload::Journal journal;
  journal.OpenJournal();
  for (const upload::RelayTable& table : upload::RelayTables()) {
    if (table.name == upload::kIdentityTable)
      continue;
    const upload::Phase phase = table.settlingPhase;
    const upload::PhaseDescription& description = upload::Describe(phase);
    pelvar::db::Query& rows = relay.Select(
        upload::BuildStateSelection(phase, {upload::kRefusedDuplicate, upload::kRefused}, profile));
    for (int n = 1; !rows.AtEnd(); rows.Next(), ++n) {
      if (!someUnknown || n % 10 != 0) {
        journal.WriteJournalLine(upload::RowColumns(rows, description.journalColumns) +
                                 " 上传失败：refused all day");
      } else if (n % 20 == 0) {
        std::string keys;
        for (const std::string& key : upload::KeyValues(description, rows, profile))
          keys += " " + key;
        journal.WriteJournalLine("旧行 上传失败：no such" + keys);
      }
    }
  }
  journal.CloseJournal();
}

// A relay with rows refused rows in database (see Fill), the settings that
// name it in prefix's registry, and their refusals in prefix's journal (see
// WriteRefusals); the site profile of those settings.
inline upload::SiteProfile PrepareRefusedRelay(test::TempPrefix& prefix,
                                               test::TestDatabase& database, int rows,
                                               bool someUnknown = false) {
  prefix.MakeJournalBase();
  database.Run(test::ReadFileBytes(PELVAR_SOURCE_DIR "/tests/data/relay_schema.sql"));
  Fill(database, rows / 4);
  cli::test::TestSettings settings;
  const auto access = database.MySqlParameters();
  settings.dbHost = access.server;
  settings.dbPort = access.port;
  settings.dbName = database.Name();
  settings.dbUser = access.userName;
  settings.dbPassword = access.password;
  prefix.WriteRegistry(settings.RegistryText());
  upload::SiteProfile profile;
  profile.agencyNumber = settings.agencyNumber;
  profile.databaseKind = "MySQL";
  relay::RelayConnection relay;
  relay.Configure(access);
  relay.Connect();
  WriteRefusals(relay, profile, someUnknown);
  relay.Disconnect();
  return profile;
}

}  // namespace pelvar::bench
