// The refused-rows window's reading over many refused rows: the rows spread
// evenly over the four relay tables (alternately 10 and 100); nine in ten
// have the journal line their cycle wrote, one in twenty only a line that
// names its key values, the rest none. Prints the seconds of
// ReadRefusedRows (journal read beforehand) and of RefusedRowsPresenter::
// Open with a view that only keeps the rows (settings, connection, journal
// and reading included), of setting every row back at once, and the peak
// memory.
//
// Needs the throwaway MariaDB named by PELVAR_TEST_MYSQL_HOST/PORT/USER/
// PASSWORD; without it the bench says so and does nothing.
//
// Usage: refused_rows_bench [rows] (default 100000)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "CliTestSettings.h"
#include "console/RefusedRowsPresenter.h"
#include "relay/RelayConnection.h"
#include "support/RecordingMessageBoxes.h"
#include "support/TempPrefix.h"
#include "support/TestDatabase.h"
#include "upload/Journal.h"
#include "upload/RefusedRows.h"
#include "upload/RelayTables.h"
#include "upload/Statements.h"

namespace {

using Clock = std::chrono::steady_clock;
using pelvar::test::TestDatabase;
namespace upload = pelvar::upload;
namespace console = pelvar::console;

// perTable refused rows in each relay table of agency J0001.
void Fill(TestDatabase& relay, int perTable) {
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

// The journal lines of the refusals, by the rows' place in their table.
void WriteRefusals(pelvar::relay::RelayConnection& relay, const upload::SiteProfile& profile) {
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
      if (n % 10 != 0) {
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

struct KeepingView : console::RefusedRowsView {
  void ShowRows(const std::vector<upload::RefusedRow>& shown, const std::string& text) override {
    rows = &shown;
    count = text;
  }
  std::vector<std::size_t> SelectedRows() override { return {}; }
  void ShowWindow() override {}
  const std::vector<upload::RefusedRow>* rows = nullptr;
  std::string count;
};

struct NoInput : console::InputBoxes {
  std::string InputBox(const std::string&, const std::string&) override { return {}; }
};

std::string StatusField(const char* name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(name, 0) == 0)
      return line.substr(line.find_first_not_of(" \t", std::string(name).size()));
  }
  return "?";
}

double Since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (!TestDatabase::Configured()) {
    std::puts("refused_rows_bench: no test database (PELVAR_TEST_MYSQL_HOST); nothing measured");
    return 0;
  }
  const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
  pelvar::test::TempPrefix prefix;
  prefix.MakeJournalBase();
  TestDatabase database;
  database.Run(pelvar::test::ReadFileBytes(PELVAR_SOURCE_DIR "/tests/data/relay_schema.sql"));
  Fill(database, rows / 4);

  pelvar::cli::test::TestSettings settings;
  const auto access = database.MySqlParameters();
  settings.dbHost = access.server;
  settings.dbPort = access.port;
  settings.dbName = database.Name();
  settings.dbUser = access.userName;
  settings.dbPassword = access.password;
  prefix.WriteRegistry(settings.RegistryText());

  pelvar::relay::RelayConnection relay;
  relay.Configure(access);
  relay.Connect();
  upload::SiteProfile profile;
  profile.agencyNumber = settings.agencyNumber;
  profile.databaseKind = "MySQL";
  WriteRefusals(relay, profile);

  const std::vector<upload::JournalLine> journal =
      upload::RecentJournalLines(upload::kJournalSearchDays);
  auto start = Clock::now();
  const std::vector<upload::RefusedRow> read = upload::ReadRefusedRows(relay, profile, journal);
  const double reading = Since(start);
  relay.Disconnect();
  std::size_t known = 0;
  for (const upload::RefusedRow& row : read)
    known += !row.line.empty();

  KeepingView view;
  pelvar::test::RecordingMessageBoxes boxes;
  NoInput inputs;
  std::unique_ptr<console::RefusedRowsSource> source = console::MakeSettingsRefusedRowsSource();
  console::RefusedRowsPresenter presenter(view, boxes, inputs, *source);
  start = Clock::now();
  presenter.Open();
  const double opening = Since(start);
  if (!boxes.shown.empty())
    std::fprintf(stderr, "Open showed: %s\n", boxes.shown[0].text.c_str());

  // 重新上传 of every row at once.
  start = Clock::now();
  long long expected = 0, changed = 0;
  for (const upload::RequeueResult& result : source->Requeue(*view.rows)) {
    expected += result.expected;
    changed += result.changed;
  }
  const double requeueing = Since(start);
  if (changed != expected || changed != static_cast<long long>(read.size()))
    std::fprintf(stderr, "requeue changed %lld of %lld rows\n", changed, expected);

  std::printf("%10s %12s %12s %20s %14s %16s %12s\n", "rows", "with line", "journal",
              "ReadRefusedRows (s)", "Open (s)", "requeue all (s)", "peak memory");
  std::printf("%10zu %12zu %12zu %20.2f %14.2f %16.2f %12s\n", read.size(), known, journal.size(),
              reading, opening, requeueing, StatusField("VmHWM:").c_str());
  return view.rows && view.rows->size() == read.size() ? 0 : 3;
}
