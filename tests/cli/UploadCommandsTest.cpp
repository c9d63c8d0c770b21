// pelvar-cli cycle, run and notice as the real programs, against the real
// pelvar-server and a relay database on the throwaway MariaDB, in a
// temporary machine prefix.

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "CliTestSettings.h"
#include "support/ChildProcess.h"
#include "support/LoopbackPorts.h"
#include "support/Process.h"
#include "support/ScriptedPeer.h"
#include "support/TempPrefix.h"
#include "support/TestDatabase.h"
#include "text/Gbk.h"

namespace pelvar::cli {
namespace {

using pelvar::test::ChildProcess;
using pelvar::test::RunProcess;
using pelvar::test::TestDatabase;

std::string SourceFile(const std::string& relative) {
  // Reads the file as raw bytes from the source tree, for example the relay and server SQL
  // scripts.
  return pelvar::test::ReadFileBytes(std::filesystem::path(PELVAR_SOURCE_DIR) / relative);
}

// Every journal file of the prefix, in UTF-8, in path order.
std::string Journal(const pelvar::test::TempPrefix& prefix) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(prefix.MakeJournalBase())) {
    if (entry.is_regular_file())
      files.push_back(entry.path());
  }
  // Sorting by path fixes the order of concatenation, so the same files always give the same text.
  std::sort(files.begin(), files.end());
  std::string text;
  for (const auto& file : files)
    text += text::GbkToUtf8(pelvar::test::ReadFileBytes(file));
  return text;
}

int Count(const std::string& text, const std::string& piece) {
  int count = 0;
  // Searching again from one past each match counts overlapping occurrences: "aa" in "aaa" counts
  // 2.
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

// Sums N and k of every table summary "...<heading>N <unit>，成功：k <unit>".
std::pair<int, int> Totals(const std::string& journal, const std::string& heading,
                           const std::string& unit) {
  // heading and unit are inserted into the pattern unescaped, so they must contain no regex
  // metacharacters. For example, "上传修改记录：8 条，成功：8 条\r\n" adds (8, 8).
  std::regex summary(heading + "(\\d+) " + unit + "，成功：(\\d+) " + unit + "\r\n");
  // The pair is value-initialised, so both sums start at 0.
  std::pair<int, int> totals;
  for (std::sregex_iterator it(journal.begin(), journal.end(), summary), end; it != end; ++it) {
    totals.first += std::stoi((*it)[1]);
    totals.second += std::stoi((*it)[2]);
  }
  return totals;
}

// The emulated machine's countdown seconds last 20 ms: the first cycle of
// the interval of 60 s starts about 1.2 s after Run.
const std::map<std::string, std::string> kFastTicks{{"PELVAR_TICK_MILLISECONDS", "20"}};

// Each test gets a fresh relay loaded with the schema and sample rows, settings pointing at it,
// and a journal base. Only tests that call StartServer get a server, and they must call it before
// writing the registry so that remotePort is the server's.
class UploadCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The database requirement is checked before any database is created.
    PELVAR_REQUIRE_TEST_DATABASE();
    relay_ = std::make_unique<TestDatabase>();
    relay_->Run(SourceFile("tests/data/relay_schema.sql"));
    relay_->Run(SourceFile("tests/data/relay_sample.sql"));
    access_ = relay_->MySqlParameters();
    settings_.dbHost = access_.server;
    settings_.dbPort = access_.port;
    settings_.dbName = relay_->Name();
    settings_.dbUser = access_.userName;
    settings_.dbPassword = access_.password;
    prefix_.MakeJournalBase();
  }

  // The real server on its own database, holding the rows of
  // server_sample.sql.
  void StartServer() {
    serverDb_ = std::make_unique<TestDatabase>();
    // Port 0 lets the server choose its port. The server shares the relay's MariaDB access but
    // uses its own database, whose schema it creates itself.
    server_ = std::make_unique<ChildProcess>(
        PELVAR_SERVER_PATH,
        std::vector<std::string>{"--port", "0", "--db-host", access_.server, "--db-port",
                                 std::to_string(access_.port), "--db-user", access_.userName,
                                 "--db-name", serverDb_->Name(), "--create-schema"},
        std::map<std::string, std::string>{{"PELVAR_SERVER_DB_PASSWORD", access_.password}});
    // The first full line of output carries the listening address.
    ASSERT_TRUE(server_->WaitForOutput("\n")) << server_->Errors();
    std::smatch match;
    std::string first = server_->Output();
    ASSERT_TRUE(
        std::regex_search(first, match, std::regex("listening on 127\\.0\\.0\\.1:(\\d+)\n")));
    // The chosen port goes into the settings, so a registry written after this call points at this
    // server.
    settings_.remotePort = std::stoi(match[1]);
    // The sample rows are loaded only after the server has printed its first line, once the
    // --create-schema option has been handled.
    serverDb_->Run(SourceFile("tests/data/server_sample.sql"));
  }

  void TearDown() override {
    if (server_) {
      // A server that was started must exit 0 on SIGTERM, or the test fails in TearDown.
      server_->Signal(SIGTERM);
      EXPECT_EQ(server_->Wait(), 0);
    }
  }

  // A SQL NULL result is rendered as the text "NULL", so it can be compared like any other value.
  std::string Relay(const std::string& sql) { return relay_->Scalar(sql).value_or("NULL"); }
  std::string Server(const std::string& sql) { return serverDb_->Scalar(sql).value_or("NULL"); }

  pelvar::test::TempPrefix prefix_;
  test::TestSettings settings_;
  db::ConnectionParameters access_;
  std::unique_ptr<TestDatabase> relay_;
  std::unique_ptr<TestDatabase> serverDb_;
  std::unique_ptr<ChildProcess> server_;
};

TEST_F(UploadCommandsTest, CyclesUploadEverySampleRowAndSettleTheRefusedOnes) {
  StartServer();
  prefix_.WriteRegistry(settings_.RegistryText());

  std::vector<pelvar::test::ProcessResult> cycles;
  for (int n = 0; n < 3; ++n)
    cycles.push_back(RunProcess({PELVAR_CLI_PATH, "cycle"}));
  for (const auto& cycle : cycles) {
    EXPECT_EQ(cycle.exitCode, 0) << cycle.err;
    // Each cycle's standard error records its lights: the database goes green, the server green,
    // then the server gray.
    EXPECT_EQ(cycle.err, "light db green\nlight server green\nlight server gray\n");
  }
  // The duplicate key refused by the server is shown on the first cycle's standard output.
  EXPECT_NE(
      cycles[0].out.find("× BG2024-0006 上传失败：Duplicate entry 'J0001-YP2024-0006' for key "
                         "'PRIMARY' "),
      std::string::npos)
      << cycles[0].out;
  // Nothing left for the third cycle but the identifier.
  EXPECT_TRUE(std::regex_match(cycles[2].out,
                               std::regex("上传检测报告信息记录：\n上传检测报告适用工程记录：\n"
                                          "上传修改记录：\n上传自动采集记录：\n"
                                          "\\d{4}-\\d+-\\d+ \\d+:\\d\\d:\\d\\d 同步信息完成！\n")))
      << cycles[2].out;

  // Relay: accepted rows deleted, duplicates 10, the refused reading 100,
  // the other agency's rows untouched.
  EXPECT_EQ(
      Relay("SELECT GROUP_CONCAT(YPDBH, ':', SENDFLAG) FROM JCJG_RPTINFO WHERE JCDWBH = 'J0001'"),
      "YP2024-0006:10");
  EXPECT_EQ(Relay("SELECT GROUP_CONCAT(YPDBH, ':', SENDFLAG) FROM JCJG_GC_RPT"), "YP2024-0006:10");
  EXPECT_EQ(Relay("SELECT COUNT(*) FROM JCJG_ALTER"), "0");
  EXPECT_EQ(
      Relay("SELECT GROUP_CONCAT(RWDBH, ' ', SYSJ, ':', SENDFLAG ORDER BY SYSJ) FROM JCJG_AUTO "
            "WHERE JCDWBH = 'J0001'"),
      "RW-0001 2024-06-01 11:21:39:10,RW-0003 2024-06-02 11:17:23:100,"
      "RW-0008 2024-06-04 15:37:43:10");
  EXPECT_EQ(Relay("SELECT COUNT(*) FROM JCJG_RPTINFO WHERE JCDWBH = 'J0002' AND SENDFLAG = 0"),
            "1");
  // The GUID in JCJG_CUSER is 36 characters long.
  EXPECT_EQ(Relay("SELECT LENGTH(GUID) FROM JCJG_CUSER"), "36");

  // Server: everything received, the revision replaced the earlier report.
  EXPECT_EQ(Server("SELECT COUNT(*) FROM JCJG_JCDW_GC"), "5");
  EXPECT_EQ(Server("SELECT COUNT(*) FROM JCJG_JCDW_RPTINFO"), "36");
  EXPECT_EQ(Server("SELECT COUNT(*) FROM JCJG_JCDW_GC_RPT"), "12");
  EXPECT_EQ(Server("SELECT COUNT(*) FROM JCJG_JCDW_ALTER"), "8");
  EXPECT_EQ(Server("SELECT COUNT(*) FROM JCJG_JCDW_AUTO"), "39");
  // CONCAT joins the comparison result 1 with SITECODE 7, giving "17".
  EXPECT_EQ(Server("SELECT CONCAT(RECEIVETIME > '2024-03-01 12:00:00', SITECODE) FROM "
                   "JCJG_JCDW_RPTINFO WHERE YPDBH = 'YP2024-0012'"),
            "17");
  EXPECT_EQ(
      Server("SELECT CONCAT(GCMC, '/', JCXM, '/', IFNULL(YPSL, 'NULL')) FROM JCJG_JCDW_RPTINFO "
             "WHERE YPDBH = 'YP2024-0005'"),
      "东湖大桥引道/防水卷材拉力/0");

  // The journal: every refusal, every summary, one synchronisation per cycle.
  std::string journal = Journal(prefix_);
  // The journal writes dates without leading zeros (2024-3-19), unlike the relay's values.
  EXPECT_NE(journal.find("2024-3-19 BG2024-0006 上传失败：Duplicate entry 'J0001-YP2024-0006' for "
                         "key 'PRIMARY'\r\n"),
            std::string::npos)
      << journal;
  EXPECT_NE(journal.find("SJ-101 新城小区3号楼 上传失败：Duplicate entry 'J0001-YP2024-0006-GC-01' "
                         "for key 'PRIMARY'\r\n"),
            std::string::npos);
  EXPECT_NE(journal.find("RW-0003 2024-6-2 11:17:23 上传失败：CONSTRAINT `HZ_NOT_NEGATIVE` failed"),
            std::string::npos);
  // The five refusals match the totals below: (36-35) + (12-11) + (8-8) + (40-37) = 1 + 1 + 0 + 3.
  EXPECT_EQ(Count(journal, " 上传失败："), 5);
  EXPECT_EQ(Totals(journal, "上传检测报告信息：", "份"), std::make_pair(36, 35));
  EXPECT_EQ(Totals(journal, "上传检测报告适用工程记录：", "条"), std::make_pair(12, 11));
  EXPECT_EQ(Totals(journal, "上传修改记录：", "条"), std::make_pair(8, 8));
  EXPECT_EQ(Totals(journal, "上传自动采集记录：", "条"), std::make_pair(40, 37));
  // One synchronisation line per cycle, three cycles.
  EXPECT_EQ(Count(journal, " 同步！\r\n"), 3);
}

TEST_F(UploadCommandsTest, RunEndsOnSigtermWithTheStopNotice) {
  StartServer();
  prefix_.WriteRegistry(settings_.RegistryText());

  ChildProcess run(PELVAR_CLI_PATH, {"run"});
  // The second uploaders start only after run has announced the upload state.
  ASSERT_TRUE(run.WaitForOutput("系统进入上传数据状态！")) << run.Errors();
  // A second uploader on the same machine is turned away before it sends.
  for (const char* command : {"cycle", "run"}) {
    auto second = RunProcess({PELVAR_CLI_PATH, command});
    // Exit code 2, the message on standard error and nothing on standard output, for both cycle
    // and run.
    EXPECT_EQ(second.exitCode, 2) << command;
    EXPECT_EQ(second.err, "另一个上传程序正在运行，不能同时上传！\n") << command;
    EXPECT_EQ(second.out, "") << command;
  }
  // SIGTERM ends run with exit code 0, after exactly one start line and one stop line.
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 0) << run.Errors();
  EXPECT_TRUE(std::regex_match(run.Output(), std::regex("系统进入上传数据状态！[-0-9 :]+\n"
                                                        "用户停止上传数据！[-0-9 :]+\n")))
      << run.Output();
  EXPECT_EQ(run.Errors(), "light db gray\nlight server gray\n");
  std::string journal = Journal(prefix_);
  EXPECT_TRUE(std::regex_match(journal, std::regex("[-0-9 :]+ 启动上传 成功！\r\n"
                                                   "[-0-9 :]+ 停止上传 成功！\r\n")))
      << journal;
  // The server logged the stop notice that run sent on SIGTERM.
  EXPECT_TRUE(server_->WaitForOutput("< ZQJCJG_STARSTOP J0001 停止上传\n"));

  // The notice alone, to a server that is there and to one that is not.
  auto notice = RunProcess({PELVAR_CLI_PATH, "notice", "start"});
  EXPECT_EQ(notice.exitCode, 0);
  EXPECT_EQ(notice.out, "");
  // A successful notice prints nothing, but it adds a second start line to the journal.
  EXPECT_EQ(Count(Journal(prefix_), " 启动上传 成功！\r\n"), 2);
  settings_.remotePort = pelvar::testing::ClosedLoopbackPort();
  prefix_.WriteRegistry(settings_.RegistryText());
  // With the server port closed, the stop notice exits 1 and prints the connection error on
  // standard output.
  notice = RunProcess({PELVAR_CLI_PATH, "notice", "stop"});
  EXPECT_EQ(notice.exitCode, 1);
  EXPECT_EQ(notice.out,
            "无法连接远程服务器。Communication Exception: Socket Error # 111 Connection "
            "refused.\n");
  // "pause" is not an accepted notice, so it exits 2.
  EXPECT_EQ(RunProcess({PELVAR_CLI_PATH, "notice", "pause"}).exitCode, 2);
}

TEST_F(UploadCommandsTest, SigtermInTheMiddleOfACycleStopsAsTheStopButtonWould) {
  std::unique_ptr<ChildProcess> run;
  std::string announcement;
  // Every connection is greeted with ZQJCJGSITE2 and one line is read from it. Connection 0 is the
  // start notice and is acknowledged. The next records the cycle's announcement, sends SIGTERM and
  // waits until the client closes.
  testing::ScriptedPeer peer([&](testing::PeerConnection& connection) {
    connection.SendLine("ZQJCJGSITE2\r\n");
    std::string line = connection.ReadLine();
    if (connection.Index() == 0) {  // the start notice
      connection.SendLine("ZQJCJG_STARSTOP_OK\r\n");
      return;
    }
    // The cycle announces its first batch; the stop comes while it waits.
    announcement = line;
    // run is assigned before the child can connect, so the lambda, which captures it by reference,
    // sees the process.
    run->Signal(SIGTERM);
    connection.WaitForClientClose();
  });
  settings_.remotePort = peer.Port();
  prefix_.WriteRegistry(settings_.RegistryText());

  run =
      std::make_unique<ChildProcess>(PELVAR_CLI_PATH, std::vector<std::string>{"run"}, kFastTicks);
  EXPECT_EQ(run->Wait(), 0) << run->Errors();
  ASSERT_TRUE(peer.WaitForScripts(2));
  EXPECT_EQ(announcement, "ZQJCJGSEND 30");
  std::string output = run->Output();
  // The stop notice fails with "Already connected" while the cycle's connection is still open. The
  // cycle's own failure line comes after the stop line.
  EXPECT_TRUE(std::regex_match(output, std::regex("系统进入上传数据状态！[-0-9 :]+\n"
                                                  "无法连接远程服务器。Communication Exception: "
                                                  "Already connected.\n"
                                                  "用户停止上传数据！[-0-9 :]+\n"
                                                  "Communication Exception: Connection Closed "
                                                  "Gracefully.\n")))
      << output;
  // The lights end with the server red after the cycle's connection is closed.
  EXPECT_EQ(run->Errors(),
            "light db green\nlight server green\nlight db gray\nlight server gray\n"
            "light server red\n");
  // The batch never got an answer: every row is still pending.
  EXPECT_EQ(Relay("SELECT COUNT(*) FROM JCJG_RPTINFO WHERE SENDFLAG = 0"), "37");
  // Only the start notice and the cycle connected; the failed stop notice did not open a third
  // connection.
  EXPECT_EQ(peer.AcceptedCount(), 2);

  // An interval edited outside 60-300 s: neither cycle nor run uploads.
  settings_.scanTime = 0x7fffffff;
  // With the interval 0x7fffffff, cycle and run both exit 1 before connecting, so the accepted
  // count stays at 2.
  prefix_.WriteRegistry(settings_.RegistryText());
  auto refused = RunProcess({PELVAR_CLI_PATH, "cycle"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(refused.err, "数据上传间隔 限制在60-300秒之间！\n");
  EXPECT_EQ(RunProcess({PELVAR_CLI_PATH, "run"}).exitCode, 1);
  EXPECT_EQ(peer.AcceptedCount(), 2);

  // Without settings: the box on standard error and exit code 1.
  std::filesystem::remove(prefix_.RegistryFile());
  // With the registry file removed, both commands exit 1, and the settings message goes to
  // standard error.
  auto cycle = RunProcess({PELVAR_CLI_PATH, "cycle"});
  EXPECT_EQ(cycle.exitCode, 1);
  EXPECT_EQ(cycle.err, "请设置 中转库 连接信息！\n");
  EXPECT_EQ(RunProcess({PELVAR_CLI_PATH, "run"}).exitCode, 1);
}

TEST_F(UploadCommandsTest, SigtermWhileTheServerStopsReadingAFrameStopsTheCycle) {
  // One pending report, holding a value far larger than the socket buffers.
  std::string report =
      Relay("SELECT MIN(YPDBH) FROM JCJG_RPTINFO WHERE JCDWBH = 'J0001' AND SENDFLAG = 0");
  // Only the smallest pending J0001 report is kept in the relay.
  relay_->Run("DELETE FROM JCJG_RPTINFO WHERE YPDBH <> '" + report + "'");
  // The column is widened to LONGTEXT so that it can hold the 12,000,000-byte value set next.
  relay_->Run("ALTER TABLE JCJG_RPTINFO MODIFY JCJL LONGTEXT");
  relay_->Run("UPDATE JCJG_RPTINFO SET JCJL = REPEAT('x', 12000000)");
  std::unique_ptr<ChildProcess> run;
  testing::ScriptedPeer peer([&](testing::PeerConnection& connection) {
    connection.SendLine("ZQJCJGSITE2\r\n");
    connection.ReadLine();
    if (connection.Index() == 0) {  // the start notice
      connection.SendLine("ZQJCJG_STARSTOP_OK\r\n");
      return;
    }
    // After the announcement the peer replies ZQJCJGBUSK, then reads only 4 bytes of the frame the
    // client sends.
    connection.SendLine("ZQJCJGBUSK\r\n");
    connection.ReadBytes(4);
    // Reads no more of the frame; the client is left with a full send buffer.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // After 500 ms, SIGTERM arrives while the client is still blocked writing the rest of the
    // frame.
    run->Signal(SIGTERM);
    connection.WaitForClientClose();
  });
  settings_.remotePort = peer.Port();
  prefix_.WriteRegistry(settings_.RegistryText());

  run =
      std::make_unique<ChildProcess>(PELVAR_CLI_PATH, std::vector<std::string>{"run"}, kFastTicks);
  // The 30 s bound makes a client stuck in its send fail the test instead of hanging it.
  ASSERT_EQ(run->WaitAtMost(std::chrono::seconds(30)), 0) << run->Errors();
  ASSERT_TRUE(peer.WaitForScripts(2));
  EXPECT_TRUE(std::regex_match(run->Output(), std::regex("系统进入上传数据状态！[-0-9 :]+\n"
                                                         "无法连接远程服务器。Communication "
                                                         "Exception: Already connected.\n"
                                                         "用户停止上传数据！[-0-9 :]+\n"
                                                         "Communication Exception: Connection "
                                                         "Closed Gracefully.\n")))
      << run->Output();
  // The report stays pending with SENDFLAG 0 and its full 12,000,000-byte value.
  EXPECT_EQ(Relay("SELECT CONCAT(SENDFLAG, ':', LENGTH(JCJL)) FROM JCJG_RPTINFO"), "0:12000000");

  // A cycle that fails ends with exit code 1: greeting refused, server away.
  peer.SetScript(
      [](testing::PeerConnection& connection) { connection.SendLine("ZQJCJGSITE1\r\n"); });
  auto cycle = RunProcess({PELVAR_CLI_PATH, "cycle"});
  EXPECT_EQ(cycle.exitCode, 1);
  EXPECT_EQ(cycle.out, "请升级上传程序！\n");
  settings_.remotePort = pelvar::testing::ClosedLoopbackPort();
  prefix_.WriteRegistry(settings_.RegistryText());
  cycle = RunProcess({PELVAR_CLI_PATH, "cycle"});
  EXPECT_EQ(cycle.exitCode, 1);
  EXPECT_EQ(cycle.out, "Communication Exception: Socket Error # 111 Connection refused.\n");
  // Neither failed cycle changed the pending report.
  EXPECT_EQ(Relay("SELECT SENDFLAG FROM JCJG_RPTINFO"), "0");
}

TEST_F(UploadCommandsTest, SignalsDuringSilentNoticesEndThemAtOnce) {
  // Neither notice is ever greeted; each connection gets one SIGTERM.
  std::unique_ptr<ChildProcess> run;
  // The peer sends no greeting; on each connection it signals run and waits for the client to
  // close.
  testing::ScriptedPeer peer([&](testing::PeerConnection& connection) {
    run->Signal(SIGTERM);
    connection.WaitForClientClose();
  });
  settings_.remotePort = peer.Port();
  prefix_.WriteRegistry(settings_.RegistryText());

  run = std::make_unique<ChildProcess>(PELVAR_CLI_PATH, std::vector<std::string>{"run"});
  // The first ends the start notice and Stop follows; the second ends the
  // stop notice and the program without waiting.
  ASSERT_EQ(run->WaitAtMost(std::chrono::seconds(30)), 1) << run->Errors();
  // The start notice's failure is printed before the start line, and no stop line follows.
  EXPECT_TRUE(
      std::regex_match(run->Output(), std::regex("无法连接远程服务器。Communication Exception: "
                                                 "Connection Closed Gracefully.\n"
                                                 "系统进入上传数据状态！[-0-9 :]+\n")))
      << run->Output();
  // The second SIGTERM, during the stop notice, ends the program without waiting and exits 1.
  EXPECT_NE(run->Errors().find("pelvar-cli: ended without waiting\n"), std::string::npos);
  EXPECT_EQ(peer.AcceptedCount(), 2);
  // Neither notice succeeded, so no journal file has any content.
  EXPECT_EQ(Journal(prefix_), "");
}

TEST_F(UploadCommandsTest, ASilentStopNoticeAfterOneSignalIsCutShort) {
  // The start notice is answered; the stop notice's connection never greets.
  std::unique_ptr<ChildProcess> run;
  std::atomic<int> connections{0};
  testing::ScriptedPeer peer([&](testing::PeerConnection& connection) {
    // Only the first connection, the start notice, is greeted and acknowledged. After that client
    // closes, the peer signals run, so the next connection is the stop notice.
    if (connections++ == 0) {
      connection.SendLine("ZQJCJGSITE2\r\n");
      connection.ReadLine();
      connection.SendLine("ZQJCJG_STARSTOP_OK\r\n");
      connection.WaitForClientClose();
      run->Signal(SIGTERM);
      return;
    }
    connection.WaitForClientClose();
  });
  settings_.remotePort = peer.Port();
  prefix_.WriteRegistry(settings_.RegistryText());

  run = std::make_unique<ChildProcess>(PELVAR_CLI_PATH, std::vector<std::string>{"run"});
  // One signal is enough: the silent stop notice fails with the closed-connection message, and run
  // still prints its stop line and exits 0.
  ASSERT_EQ(run->WaitAtMost(std::chrono::seconds(30)), 0) << run->Errors();
  EXPECT_TRUE(std::regex_match(run->Output(), std::regex("系统进入上传数据状态！[-0-9 :]+\n"
                                                         "无法连接远程服务器。Communication "
                                                         "Exception: Connection Closed "
                                                         "Gracefully.\n"
                                                         "用户停止上传数据！[-0-9 :]+\n")))
      << run->Output();
}

// A relay emptied of the sample rows, filled with one sample's report
// (Report), link, modification record and reading (Others) at a time.
class SampleRowsTest : public UploadCommandsTest {
 protected:
  void SetUp() override {
    UploadCommandsTest::SetUp();
    // The fixture's SetUp has already loaded the sample rows, so these four tables are emptied
    // after it runs.
    for (const char* table : {"JCJG_RPTINFO", "JCJG_GC_RPT", "JCJG_ALTER", "JCJG_AUTO"})
      relay_->Run(std::string("DELETE FROM ") + table);
  }

  // Fill adds one report and one row to each of the other three tables, so each filled sample adds
  // 4 relay rows.
  void Fill(const std::string& agency, const std::string& sample, int revision) {
    Report(agency, sample, revision);
    Others(agency, sample);
  }
  void Report(const std::string& agency, const std::string& sample, int revision) {
    // The revision number goes in the second-to-last column; the project and report identifiers
    // are built from sample.
    relay_->Run("INSERT INTO JCJG_RPTINFO VALUES ('" + agency + "','" + sample + "','GC-" + sample +
                "','Z1','S1','楼','建设','施工','监理','BG-" + sample +
                "','2024-03-04','抗压','合格',3,1.5,25,'2024-03-04 09:11:00'," +
                std::to_string(revision) + ",0)");
  }
  void Others(const std::string& agency, const std::string& sample) {
    // Each of the three inserts starts with the agency and the sample.
    const std::string row = "'" + agency + "','" + sample + "'";
    relay_->Run("INSERT INTO JCJG_GC_RPT VALUES (" + row + ",'GC-" + sample + "','S1','楼',0)");
    relay_->Run("INSERT INTO JCJG_ALTER VALUES (" + row +
                ",'2024-03-05 10:00:00','RW1','改','错','张三',0)");
    relay_->Run("INSERT INTO JCJG_AUTO VALUES ('" + agency + "','RW-" + sample +
                "','2024-06-01 11:21:39','2024-06-01 11:00:00','YJ','SJ',211.5,23.369,3,0)");
  }

  // Runs a cycle as agency.
  void Cycle(const std::string& agency) {
    settings_.agencyNumber = agency;
    prefix_.WriteRegistry(settings_.RegistryText());
    auto cycle = RunProcess({PELVAR_CLI_PATH, "cycle"});
    // ASSERT_EQ in this void helper returns only from the helper, so the calling test keeps
    // running after a failed cycle.
    ASSERT_EQ(cycle.exitCode, 0) << cycle.out << cycle.err;
  }

  // Projects, reports, links, modifications and readings the server holds
  // for agency, and the rows left in the relay (of any agency).
  std::string Held(const std::string& agency) {
    // For example, "3/3/3/3/3/0" means 3 rows in each of the five server tables for agency and 0
    // rows left in the relay.
    std::string counts;
    for (const char* table : {"JCJG_JCDW_GC", "JCJG_JCDW_RPTINFO", "JCJG_JCDW_GC_RPT",
                              "JCJG_JCDW_ALTER", "JCJG_JCDW_AUTO"}) {
      counts += Server(std::string("SELECT COUNT(*) FROM ") + table + " WHERE JCDWBH = '" + agency +
                       "'") +
                "/";
    }
    return counts + Relay(
                        "SELECT (SELECT COUNT(*) FROM JCJG_RPTINFO) + (SELECT COUNT(*) FROM "
                        "JCJG_GC_RPT) + (SELECT COUNT(*) FROM JCJG_ALTER) + (SELECT "
                        "COUNT(*) FROM JCJG_AUTO)");
  }
};

TEST_F(SampleRowsTest, AgenciesSharingARelaySettleOnlyTheirOwnRows) {
  StartServer();
  for (const char* sample : {"Y1", "Y2", "Y3"}) {
    Fill("J0101", sample, 0);
    Fill("J0102", sample, 0);
  }
  Cycle("J0101");
  // After J0101's cycle the server holds nothing for J0102, and the relay keeps its 3 samples × 4
  // rows = 12.
  EXPECT_EQ(Held("J0102"), "0/0/0/0/0/12");
  Cycle("J0102");
  // After both cycles each agency has 3 rows in every server table, and the relay is empty.
  EXPECT_EQ(Held("J0101"), "3/3/3/3/3/0");
  EXPECT_EQ(Held("J0102"), "3/3/3/3/3/0");
}

TEST_F(SampleRowsTest, ARevisionBehindThirtyReportsKeepsTheLinksAndModificationsSentAfterIt) {
  StartServer();
  // The earlier version of R1 is on the server; its revision waits behind
  // 35 reports, its new link and modification record come first.
  serverDb_->Run(
      "INSERT INTO JCJG_JCDW_RPTINFO (JCDWBH, YPDBH, BGXGCOUNT) VALUES ('J0103', 'R1', 0)");
  // R1's link and modification record go in before the 35 filled samples; its revision 1 report
  // goes in after them.
  Others("J0103", "R1");
  for (int n = 0; n < 35; ++n)
    Fill("J0103", "Y" + std::to_string(n), 0);
  Report("J0103", "R1", 1);
  for (int n = 0; n < 3; ++n)
    Cycle("J0103");
  // 35 samples plus R1 gives 36 in every server table, and three cycles leave the relay empty.
  EXPECT_EQ(Held("J0103"), "36/36/36/36/36/0");
  // The revision replaced the earlier R1 row, and R1's link and modification record are both on
  // the server.
  EXPECT_EQ(Server("SELECT BGXGCOUNT FROM JCJG_JCDW_RPTINFO WHERE YPDBH = 'R1'"), "1");
  EXPECT_EQ(Server("SELECT COUNT(*) FROM JCJG_JCDW_GC_RPT WHERE YPDBH = 'R1'"), "1");
  EXPECT_EQ(Server("SELECT COUNT(*) FROM JCJG_JCDW_ALTER WHERE YPDBH = 'R1'"), "1");
}

}  // namespace
}  // namespace pelvar::cli
