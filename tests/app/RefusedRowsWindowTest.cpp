/*
 * Tests RefusedRowsWindow against ListedSource, which returns rows the test sets and records what
 * requeueing receives. The machine clock is pinned, so AccessPassword gives the password the
 * window accepts before it requeues. The test covers the count label, copying the selected rows to
 * the clipboard in list order, requeueing exactly those rows, and reopening the same window to
 * read the source again.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "AppTestSupport.h"
#include "app/RefusedRowsWindow.h"
#include "console/AccessPassword.h"

namespace pelvar::apptest {
namespace {

// The same fixed time feeds SetMachineClock and AccessPassword, so the typed password matches the
// clock the window checks against.
const text::DateTime kNoon{2026, 12, 9, 12, 0, 0, 0};

// Hands out rows set by the test and records what was sent back to waiting.
class ListedSource : public console::RefusedRowsSource {
 public:
  std::vector<upload::RefusedRow> Read() override {
    ++reads;
    return rows;
  }
  std::vector<upload::RequeueResult> Requeue(
      const std::vector<upload::RefusedRow>& chosen) override {
    requeued = chosen;
    // Reports a single JCJG_AUTO result whose two counts both equal the number of rows chosen.
    return {{"JCJG_AUTO", static_cast<long long>(chosen.size()),
             static_cast<long long>(chosen.size())}};
  }
  std::vector<upload::RefusedRow> rows;
  std::vector<upload::RefusedRow> requeued;
  int reads = 0;
};

upload::RefusedRow Row(const char* table, std::vector<std::string> keys, const char* line) {
  // Rows with a log line get a date and rows without one get an empty date. The copy below shows a
  // placeholder text in place of the missing line.
  return {table, std::move(keys), upload::kRefused, line, *line ? "2026-12-09" : ""};
}

TEST(RefusedRowsWindow, ListsCopiesAndRequeuesTheSelectedRows) {
  SetMachineClock(kNoon);
  RecordingBoxes boxes;
  AnsweringInputBoxes inputs;
  auto owned = std::make_unique<ListedSource>();
  ListedSource& source = *owned;
  source.rows = {Row("JCJG_AUTO", {"RW-3", "2024-06-02 11:17:23"}, "RW-3 上传失败：HZ < 0"),
                 Row("JCJG_RPTINFO", {"YP-6"}, ""), Row("JCJG_ALTER", {"YP-1", "x"}, "")};
  app::RefusedRowsWindow window(boxes, inputs, std::move(owned));
  window.Open();
  auto* list = window.findChild<QTableView*>("lvRefused");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(window.findChild<QLabel*>("lblCount")->text(), "共 3 行被拒");
  ASSERT_EQ(list->model()->rowCount(), 3);

  // Rows 2 and 0 chosen out of order: the copy and the requeue take exactly
  // those, in list order, with the cells as shown.
  list->selectionModel()->select(list->model()->index(2, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list->selectionModel()->select(list->model()->index(0, 0),
                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // The copied text has one line per row, in list order rather than selection order. Each line has
  // the table name, the keys joined by spaces, the log line after its "上传失败：" prefix, and the
  // date, separated by tabs.
  QTest::keySequence(list, QKeySequence::Copy);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
            "JCJG_AUTO\tRW-3 2024-06-02 11:17:23\tHZ < 0\t2026-12-09\n"
            "JCJG_ALTER\tYP-1 x\t（近 62 天的日志中没有记录）\t\n");
  // The password is computed from the same pinned time when the window asks for it.
  inputs.answer = [] { return console::AccessPassword(kNoon); };
  QTest::mouseClick(window.findChild<QPushButton*>("btnRequeue"), Qt::LeftButton);
  ASSERT_EQ(source.requeued.size(), 2u);
  EXPECT_EQ(source.requeued[0].keys[0], "RW-3");
  EXPECT_EQ(source.requeued[1].keys[0], "YP-1");

  // Opening again reuses the window and reads afresh.
  source.rows.resize(1);
  window.hide();
  window.Open();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(list->model()->rowCount(), 1);
  EXPECT_EQ(window.findChild<QLabel*>("lblCount")->text(), "共 1 行被拒");
  // Three reads are one more than the two openings, so some step between them also reads the
  // source again.
  EXPECT_EQ(source.reads, 3);
}

}  // namespace
}  // namespace pelvar::apptest
