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
#include "common/RefusedRowsFill.h"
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
  TestDatabase database;
  const upload::SiteProfile profile =
      pelvar::bench::PrepareRefusedRelay(prefix, database, rows, true);
  pelvar::relay::RelayConnection relay;
  relay.Configure(database.MySqlParameters());
  relay.Connect();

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
