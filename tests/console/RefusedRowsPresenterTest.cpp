// The refused-rows window's behaviour over the saved settings' relay (the
// throwaway MariaDB) and the journal of a temporary prefix.

#include "console/RefusedRowsPresenter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cli/CliTestSettings.h"
#include "console/AccessPassword.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "support/RecordingMessageBoxes.h"
#include "support/TempPrefix.h"
#include "support/TestDatabase.h"
#include "text/Gbk.h"
#include "upload/Journal.h"
#ifndef _WIN32
#include "support/Process.h"
#endif

namespace pelvar::console {
namespace {

const text::DateTime kNoon{2026, 12, 9, 12, 0, 0, 0};

struct FakeView : RefusedRowsView {
  void ShowRows(const std::vector<upload::RefusedRow>& shown, const std::string& text) override {
    rows = shown;
    count = text;
  }
  std::vector<std::size_t> SelectedRows() override { return selected; }
  void ShowWindow() override { shown = true; }

  std::vector<upload::RefusedRow> rows;
  std::string count;
  std::vector<std::size_t> selected;
  bool shown = false;
};

struct FixedInputBoxes : InputBoxes {
  std::string InputBox(const std::string&, const std::string&) override { return answer; }
  std::string answer;
};

class RefusedRowsPresenterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PELVAR_REQUIRE_TEST_DATABASE();
    if (platform::IsRealMachine())
      std::abort();
    platform::SetLocalTime(kNoon);
    prefix_.MakeJournalBase();
    relay_ = std::make_unique<test::TestDatabase>();
    relay_->Run(test::ReadFileBytes(PELVAR_SOURCE_DIR "/tests/data/relay_schema.sql"));
    relay_->Run(
        "INSERT INTO JCJG_AUTO (JCDWBH, RWDBH, SYSJ, SENDFLAG) VALUES "
        "('J0001','RW-1','2024-06-02 11:00:00',100), ('J0001','RW-2','2024-06-02 12:00:00',10), "
        "('J0001','RW-3','2024-06-02 13:00:00',100), ('J0002','RW-1','2024-06-02 11:00:00',100), "
        "('J0001','RW-4','2024-06-02 14:00:00',0)");
    relay_->Run(
        "INSERT INTO JCJG_GC_RPT (JCDWBH, YPDBH, GCBH, SJH, GCMC, SENDFLAG) VALUES "
        "('J0001','YP-9','GC-9','SJ-9','新城',100)");
    cli::test::TestSettings settings;
    const db::ConnectionParameters access = relay_->MySqlParameters();
    settings.dbHost = access.server;
    settings.dbPort = access.port;
    settings.dbName = relay_->Name();
    settings.dbUser = access.userName;
    settings.dbPassword = access.password;
    prefix_.WriteRegistry(settings.RegistryText());

    // RW-1 refused yesterday; RW-2, then YP-9 (its line found by its key
    // values, its journal columns having changed since) today; RW-3 unknown.
    test::WriteFileBytes(
        upload::Journal::JournalFilePath({2026, 12, 8, 9, 0, 0, 0}),
        text::Utf8ToGbk("2026-12-8 9:00:00 开始\r\nRW-1 2024-6-2 11:00:00 上传失败：HZ 超限\r\n"));
    upload::Journal::EnsureJournalFolder();
    upload::Journal journal;
    journal.OpenJournal();
    journal.WriteJournalLine("RW-2 2024-6-2 12:00:00 上传失败：Duplicate entry for key 'PRIMARY'");
    journal.WriteJournalLine("SJ-0 旧城 上传失败：YP-9 GC-9 无此工程");
    journal.CloseJournal();
  }

  std::string Flags() {
    return relay_
        ->Scalar(
            "SELECT CONCAT((SELECT GROUP_CONCAT(JCDWBH, RWDBH, ':', SENDFLAG ORDER BY JCDWBH, "
            "RWDBH) FROM JCJG_AUTO), ' ', (SELECT GROUP_CONCAT(YPDBH, ':', SENDFLAG) FROM "
            "JCJG_GC_RPT))")
        .value_or("NULL");
  }

  test::TempPrefix prefix_;
  std::unique_ptr<test::TestDatabase> relay_;
  FakeView view_;
  test::RecordingMessageBoxes boxes_;
  FixedInputBoxes inputs_;
  std::unique_ptr<RefusedRowsSource> source_ = MakeSettingsRefusedRowsSource();
  RefusedRowsPresenter presenter_{view_, boxes_, inputs_, *source_};
};

TEST_F(RefusedRowsPresenterTest, ListsTheRowsAndReasonsOfRejectedNewestFirst) {
  presenter_.Open();
  ASSERT_TRUE(boxes_.shown.empty()) << boxes_.shown[0].text;
  EXPECT_TRUE(view_.shown);
  EXPECT_EQ(view_.count, "共 4 行被拒");
  std::vector<std::string> listed;
  for (const upload::RefusedRow& row : view_.rows) {
    std::string keys;
    for (const std::string& key : row.keys)
      keys += (keys.empty() ? "" : " ") + key;
    listed.push_back(std::string(row.table) + "|" + keys + "|" + row.Reason() + "|" + row.day);
  }
  EXPECT_EQ(listed, (std::vector<std::string>{
                        "JCJG_GC_RPT|YP-9 GC-9|YP-9 GC-9 无此工程|2026-12-09",
                        "JCJG_AUTO|RW-2 2024-6-2 12:00:00 |Duplicate entry for key 'PRIMARY'|"
                        "2026-12-09",
                        "JCJG_AUTO|RW-1 2024-6-2 11:00:00 |HZ 超限|2026-12-08",
                        "JCJG_AUTO|RW-3 2024-6-2 13:00:00 ||",
                    }));
#ifndef _WIN32
  std::string printed;
  for (const upload::RefusedRow& row : view_.rows) {
    std::string keys;
    for (const std::string& key : row.keys)
      keys += (keys.empty() ? "" : " ") + key;
    printed += std::string(row.table) + "\t" + keys + "\t" + std::to_string(row.flag) + "\t" +
               (row.line.empty() ? "（近 62 天的日志中没有记录）" : row.line) + "\n";
  }
  EXPECT_EQ(test::RunProcess({PELVAR_CLI_PATH, "rejected"}).out, printed + "共 4 行被拒\n");
#endif
}

TEST_F(RefusedRowsPresenterTest, RequeuesTheSelectedRowsOnlyWithThePassword) {
  const std::string before = Flags();
  struct Case {
    std::vector<std::size_t> selected;
    std::string answer;
    std::string box;
    std::string flags;
  };
  const std::vector<Case> cases = {
      {{}, "", "请先选择要重新上传的记录。", before},
      {{0, 1}, "wrong", "", before},
      {{0, 1},
       AccessPassword(kNoon),
       "已将 2 行设回待上传，下一个上传周期发送。",
       "J0001RW-1:100,J0001RW-2:0,J0001RW-3:100,J0001RW-4:0,J0002RW-1:100 YP-9:0"},
  };
  presenter_.Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    boxes_.shown.clear();
    view_.selected = c.selected;
    inputs_.answer = c.answer;
    presenter_.btnRequeueClick();
    EXPECT_EQ(boxes_.shown.empty() ? "" : boxes_.shown[0].text, c.box);
    EXPECT_EQ(Flags(), c.flags);
  }
  EXPECT_EQ(view_.count, "共 2 行被拒");
  const std::string journal =
      text::GbkToUtf8(test::ReadFileBytes(upload::Journal::JournalFilePath(platform::Now())));
  EXPECT_NE(journal.find(" 重新排队: JCJG_GC_RPT, 1\r\n"), std::string::npos) << journal;
  EXPECT_NE(journal.find(" 重新排队: JCJG_AUTO, 1\r\n"), std::string::npos) << journal;
}

// A row that does not change as counted (here a trigger keeps it refused, as
// a change made meanwhile would) undoes the whole requeue, other tables too.
TEST_F(RefusedRowsPresenterTest, ARowChangedMeanwhileRollsEverythingBack) {
  relay_->Run(
      "CREATE TRIGGER KEEP_RW2 BEFORE UPDATE ON JCJG_AUTO FOR EACH ROW "
      "SET NEW.SENDFLAG = IF(NEW.RWDBH = 'RW-2', OLD.SENDFLAG, NEW.SENDFLAG)");
  const std::string before = Flags();
  presenter_.Open();
  view_.selected = {0, 1, 2};
  inputs_.answer = AccessPassword(kNoon);
  presenter_.btnRequeueClick();
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "记录在此期间已有变化，未作改动，请刷新后再试。");
  EXPECT_EQ(Flags(), before);
  EXPECT_EQ(text::GbkToUtf8(test::ReadFileBytes(upload::Journal::JournalFilePath(platform::Now())))
                .find("重新排队"),
            std::string::npos);
}

}  // namespace
}  // namespace pelvar::console
