// The refused-rows window of the Qt program over many refused rows: the
// milliseconds from Open to the window shown with every row listed, once
// through the program's own source (the saved settings, the relay database
// and the journal, as the tray menu opens it) and once over rows already
// read, which is the window's own share. The rows spread evenly over the
// four relay tables, each with the journal line its cycle would have
// written.
//
// Needs the throwaway MariaDB named by PELVAR_TEST_MYSQL_HOST/PORT/USER/
// PASSWORD; without it the bench says so and does nothing. Draws offscreen
// unless QT_QPA_PLATFORM says otherwise.
//
// Usage: refused_window_bench [rows...] (default 10000 100000)
#include <QAbstractItemModel>
#include <QApplication>
#include <QLabel>
#include <QTableView>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CliTestSettings.h"
#include "app/RefusedRowsWindow.h"
#include "common/RefusedRowsFill.h"
#include "support/RecordingMessageBoxes.h"
#include "support/TempPrefix.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace console = pelvar::console;
namespace upload = pelvar::upload;

class NoInput : public console::InputBoxes {
 public:
  std::string InputBox(const std::string&, const std::string&) override { return {}; }
};

// Rows read once, handed out again at every open.
class ReadRows : public console::RefusedRowsSource {
 public:
  explicit ReadRows(std::vector<upload::RefusedRow> rows) : rows_(std::move(rows)) {}
  std::vector<upload::RefusedRow> Read() override { return rows_; }
  std::vector<upload::RequeueResult> Requeue(const std::vector<upload::RefusedRow>&) override {
    return {};
  }

 private:
  std::vector<upload::RefusedRow> rows_;
};

// Opens a fresh window over source and returns the milliseconds until it is
// shown and painted with its rows; the rows listed go to listed.
double MillisecondsToOpen(std::unique_ptr<console::RefusedRowsSource> source, int* listed) {
  pelvar::test::RecordingMessageBoxes boxes;
  NoInput inputs;
  pelvar::app::RefusedRowsWindow window(boxes, inputs, std::move(source));
  const auto start = Clock::now();
  window.Open();
  auto* list = window.findChild<QTableView*>("lvRefused");
  list->repaint();
  QApplication::processEvents();
  const double milliseconds =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  *listed = list->model()->rowCount();
  if (!boxes.shown.empty())
    std::fprintf(stderr, "the window showed: %s\n", boxes.shown.front().text.c_str());
  return milliseconds;
}

}  // namespace

int main(int argc, char** argv) {
  if (!pelvar::test::TestDatabase::Configured()) {
    std::puts("refused_window_bench: no test database (PELVAR_TEST_MYSQL_HOST); nothing measured");
    return 0;
  }
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i)
    sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty())
    sizes = {10000, 100000};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  int qtArgc = 1;
  QApplication application(qtArgc, argv);

  std::printf("%10s %24s %22s\n", "rows", "open, reading (ms)", "open, rows read (ms)");
  for (int rows : sizes) {
    pelvar::test::TempPrefix prefix;
    pelvar::test::TestDatabase database;
    pelvar::bench::PrepareRefusedRelay(prefix, database, rows);

    int listedReading = 0;
    const double reading =
        MillisecondsToOpen(console::MakeSettingsRefusedRowsSource(), &listedReading);
    std::unique_ptr<console::RefusedRowsSource> settingsSource =
        console::MakeSettingsRefusedRowsSource();
    int listedRead = 0;
    const double read =
        MillisecondsToOpen(std::make_unique<ReadRows>(settingsSource->Read()), &listedRead);
    if (listedReading != rows / 4 * 4 || listedRead != listedReading)
      std::fprintf(stderr, "the window listed %d and %d rows\n", listedReading, listedRead);
    std::printf("%10d %24.0f %22.0f\n", rows / 4 * 4, reading, read);
    std::fflush(stdout);
  }
  return 0;
}
