// pelvar-cli check, status, preview, rejected and requeue as the real
// program, against a relay database on the throwaway MariaDB and the real
// pelvar-server (a scripted peer where the bytes on the wire are compared).

#include <signal.h>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "CliTestSettings.h"
#include "support/ChildProcess.h"
#include "support/Process.h"
#include "support/ScriptedPeer.h"
#include "support/TdsResponder.h"
#include "support/TempPrefix.h"
#include "support/TestDatabase.h"
#include "text/Gbk.h"
#include "text/Strings.h"

namespace pelvar::cli {
namespace {

using pelvar::test::ChildProcess;
using pelvar::test::RunProcess;
using pelvar::test::TestDatabase;

// Reads a file relative to the source tree, so the SQL fixtures are found whatever the working
// directory.
std::string SourceFile(const std::string& relative) {
  return pelvar::test::ReadFileBytes(std::filesystem::path(PELVAR_SOURCE_DIR) / relative);
}

// True when text is one JSON value and nothing else.
class JsonSyntax {
 public:
  // Valid parses one value and then requires that only whitespace is left. For example, "truex"
  // matches true but leaves x, so it fails.
  static bool Valid(const std::string& text) {
    JsonSyntax parser{text};
    return parser.Value() && (parser.Blanks(), parser.at_ == text.size());
  }

 private:
  explicit JsonSyntax(const std::string& text) : text_(text) {}
  void Blanks() {
    while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
      ++at_;
  }
  // Take skips whitespace before looking, so callers never need to call Blanks before a
  // punctuation mark.
  bool Take(char c) {
    Blanks();
    if (at_ < text_.size() && text_[at_] == c)
      return ++at_, true;
    return false;
  }
  bool String() {
    if (!Take('"'))
      return false;
    for (; at_ < text_.size(); ++at_) {
      if (text_[at_] == '\\')
        ++at_;
      else if (text_[at_] == '"')
        return ++at_, true;
      else if (static_cast<unsigned char>(text_[at_]) < 0x20)
        return false;
    }
    return false;
  }
  bool Value() {
    Blanks();
    if (Take('{')) {
      if (Take('}'))
        return true;
      do {
        if (!String() || !Take(':') || !Value())
          return false;
      } while (Take(','));
      return Take('}');
    }
    if (Take('[')) {
      if (Take(']'))
        return true;
      do {
        if (!Value())
          return false;
      } while (Take(','));
      return Take(']');
    }
    // No Blanks call is needed here, because Value already skipped whitespace before this point.
    if (at_ < text_.size() && text_[at_] == '"')
      return String();
    std::smatch match;
    // The pattern accepts true, false, null, and integers or plain decimals with an optional minus
    // sign; exponents are not accepted. Being static, it is compiled once across all calls.
    static const std::regex literal(R"(^(true|false|null|-?\d+(\.\d+)?))");
    std::string rest = text_.substr(at_);
    if (!std::regex_search(rest, match, literal))
      return false;
    at_ += match.length(0);
    return true;
  }
  // Holds a reference, so the parser must not outlive the text it checks; Valid keeps both on its
  // own stack.
  const std::string& text_;
  std::size_t at_ = 0;
};

class OperatorCommandsTest : public ::testing::Test {
 protected:
  // The test is skipped when no test database is available. Otherwise it builds a fresh relay
  // database with the schema and sample rows and points every relay setting at it. It also creates
  // the journal folder that check step 6 looks for.
  void SetUp() override {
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

  // The server is given port 0 and prints the port it actually chose on its first output line,
  // which becomes the remote port. Its database password is passed through the environment.
  void StartServer() {
    serverDb_ = std::make_unique<TestDatabase>();
    server_ = std::make_unique<ChildProcess>(
        PELVAR_SERVER_PATH,
        std::vector<std::string>{"--port", "0", "--db-host", access_.server, "--db-port",
                                 std::to_string(access_.port), "--db-user", access_.userName,
                                 "--db-name", serverDb_->Name(), "--create-schema"},
        std::map<std::string, std::string>{{"PELVAR_SERVER_DB_PASSWORD", access_.password}});
    ASSERT_TRUE(server_->WaitForOutput("\n")) << server_->Errors();
    std::smatch match;
    std::string first = server_->Output();
    ASSERT_TRUE(
        std::regex_search(first, match, std::regex("listening on 127\\.0\\.0\\.1:(\\d+)\n")));
    settings_.remotePort = std::stoi(match[1]);
    // The server's sample rows are loaded only after its first line has appeared.
    serverDb_->Run(SourceFile("tests/data/server_sample.sql"));
  }

  // A server that is still running must end with exit code 0 on SIGTERM. A test that stopped it
  // earlier resets server_, so the server is not signalled twice.
  void TearDown() override {
    if (server_) {
      server_->Signal(SIGTERM);
      EXPECT_EQ(server_->Wait(), 0);
    }
  }

  // A NULL result reads as the text "NULL", so expectations can compare it as a string.
  std::string Relay(const std::string& sql) { return relay_->Scalar(sql).value_or("NULL"); }

  pelvar::test::TempPrefix prefix_;
  test::TestSettings settings_;
  db::ConnectionParameters access_;
  std::unique_ptr<TestDatabase> relay_;
  std::unique_ptr<TestDatabase> serverDb_;
  std::unique_ptr<ChildProcess> server_;
};

// Splits on '\n' and keeps only complete lines, so a final piece with no newline is dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

// On SQL Server, check names the ODBC driver of the relay connection: the
// system's default, or the one DBDriver names.
TEST(CheckCommand, NamesTheSqlServerDriverInUse) {
  pelvar::test::TempPrefix prefix;
  testing::TdsResponder responder;
  test::TestSettings settings;
  settings.databaseKind = "SQL Server";
  settings.dbPort = responder.Port();
  settings.dbName = "relay";
  settings.dbPassword = "secret";
  // Runs twice: without DBDriver the report names FreeTDS, and with it the report names that path.
  for (std::string driver : {"", "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"}) {
    std::string text = settings.RegistryText();
    if (!driver.empty())
      text.insert(text.size() - 2, "\"DBDriver\"=\"" + driver + "\"\r\n");
    prefix.WriteRegistry(text);
    std::vector<std::string> lines = Lines(RunProcess({PELVAR_CLI_PATH, "check"}).out);
    ASSERT_GE(lines.size(), 2u);
    // Line index 1 is the second numbered check, the relay connection.
    EXPECT_EQ(lines[1], "ok   2 中转库连接 (relay connection)（ODBC 驱动：" +
                            (driver.empty() ? std::string("FreeTDS") : driver) + "）");
  }
}

TEST_F(OperatorCommandsTest, CheckPassesOnAHealthySetUpAndNamesEachFault) {
  StartServer();
  prefix_.WriteRegistry(settings_.RegistryText());
  auto healthy = RunProcess({PELVAR_CLI_PATH, "check"});
  EXPECT_EQ(healthy.exitCode, 0) << healthy.out;
  std::vector<std::string> lines = Lines(healthy.out);
  // A healthy setup gives seven lines, each starting with "ok" padded to five characters.
  ASSERT_EQ(lines.size(), 7u) << healthy.out;
  for (const std::string& line : lines)
    EXPECT_EQ(line.substr(0, 5), "ok   ") << line;
  EXPECT_NE(lines[6].find("偏移模式"), std::string::npos);

  // A missing column, another agency in JCJG_CUSER, a server that is gone,
  // no journal folder: each check fails for its own cause, the others pass.
  relay_->Run("ALTER TABLE JCJG_AUTO DROP COLUMN CUSTOMSJ");
  relay_->Run("UPDATE JCJG_CUSER SET dwbh = 'J0009'");
  server_->Signal(SIGTERM);
  EXPECT_EQ(server_->Wait(), 0);
  // Resetting the pointer keeps TearDown from signalling a server that has already exited.
  server_.reset();
  std::filesystem::remove_all(prefix_.MakeJournalBase());
  auto faulty = RunProcess({PELVAR_CLI_PATH, "check"});
  EXPECT_EQ(faulty.exitCode, 1);
  lines = Lines(faulty.out);
  ASSERT_EQ(lines.size(), 7u) << faulty.out;
  EXPECT_EQ(lines[0].substr(0, 5), "ok   ");
  EXPECT_EQ(lines[1].substr(0, 5), "ok   ");
  EXPECT_TRUE(lines[2].starts_with("FAIL 3 ") &&
              lines[2].find("缺少 JCJG_AUTO.CUSTOMSJ。") != std::string::npos)
      << lines[2];
  EXPECT_TRUE(lines[3].starts_with("FAIL 4 ") && lines[3].find("“J0009”") != std::string::npos)
      << lines[3];
  EXPECT_TRUE(lines[4].starts_with("FAIL 5 ") &&
              lines[4].find("无法连接 127.0.0.1:") != std::string::npos)
      << lines[4];
  EXPECT_TRUE(lines[5].starts_with("FAIL 6 ") && lines[5].find("不存在") != std::string::npos)
      << lines[5];
  EXPECT_EQ(lines[6].substr(0, 5), "ok   ");

  // An interval out of range fails the settings; what needs them is not checked.
  settings_.scanTime = 20;
  prefix_.WriteRegistry(settings_.RegistryText());
  lines = Lines(RunProcess({PELVAR_CLI_PATH, "check"}).out);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_NE(lines[0].find(
                "FAIL 1 设置项 (settings)：ScanTime 20：数据上传间隔 限制在60-300秒之间！处理："),
            std::string::npos)
      << lines[0];
  EXPECT_NE(lines[1].find("未检查"), std::string::npos) << lines[1];
}

TEST_F(OperatorCommandsTest, PreviewPrintsTheBytesTheNextCycleSends) {
  // With every project already sent and no report waiting for a sample that
  // has links or modifications, no phase depends on another's settling.
  relay_->Run(
      "UPDATE JCJG_RPTINFO SET SENDFLAG = IF(YPDBH IN (SELECT YPDBH FROM JCJG_GC_RPT UNION "
      "SELECT YPDBH FROM JCJG_ALTER), 10, 1) WHERE SENDFLAG = 0");
  std::vector<std::string> received;  // announcements and statements, in order
  // The peer sends a greeting line first. For each announcement it reads the announced number of
  // frames and answers each with a fixed line. Any other line gets a final reply and ends the
  // session.
  testing::ScriptedPeer peer([&](testing::PeerConnection& connection) {
    connection.SendLine("ZQJCJGSITE2\r\n");
    for (;;) {
      std::string line = connection.ReadLine();
      if (!line.starts_with("ZQJCJGSEND ")) {
        connection.SendLine("ZQJCJGGUIDERROR no\r\n");
        return;
      }
      received.push_back(line);
      connection.SendLine("ZQJCJGBUSK\r\n");
      // The count follows "ZQJCJGSEND ", which is eleven characters long.
      for (int n = std::stoi(line.substr(11)); n > 0; --n) {
        // The first four bytes of each frame are dropped, and the rest is converted from GBK so it
        // can be compared with the preview's UTF-8 lines.
        received.push_back(text::GbkToUtf8(connection.ReadFrame().substr(4)));
        connection.SendLine("ZQJCJGERROR kept\r\n");
      }
    }
  });
  settings_.remotePort = peer.Port();
  prefix_.WriteRegistry(settings_.RegistryText());

  // The preview runs before the cycle, so both see the same relay state.
  auto preview = RunProcess({PELVAR_CLI_PATH, "preview"});
  ASSERT_EQ(preview.exitCode, 0) << preview.err;
  ASSERT_EQ(RunProcess({PELVAR_CLI_PATH, "cycle"}).exitCode, 0);
  ASSERT_TRUE(peer.WaitForScripts(1));

  // The preview without its headings and numbering is what the peer got.
  std::vector<std::string> previewed;
  // Lines starting with "== " are phase headings and lines starting with "-- " are statement
  // numbers; everything else should be the wire text.
  for (const std::string& line : Lines(preview.out)) {
    if (!line.starts_with("== ") && !line.starts_with("-- "))
      previewed.push_back(line);
  }
  // More than 40 entries keeps the comparison from passing on a near-empty exchange.
  ASSERT_GT(received.size(), 40u);
  EXPECT_EQ(previewed, received);

  // The pattern expects one readings heading, its announcement, and the first statement only,
  // because of the limit of 1.
  auto narrowed = RunProcess({PELVAR_CLI_PATH, "preview", "--phase", "readings", "--limit", "1"});
  EXPECT_TRUE(std::regex_match(narrowed.out,
                               std::regex("== readings: JCJG_AUTO -> JCJG_JCDW_AUTO, \\d+ 行\n"
                                          "ZQJCJGSEND \\d+\n-- 1/\\d+\ninsert into "
                                          "JCJG_JCDW_AUTO values \\('J0001',[^\n]*\n")))
      << narrowed.out;
  // An unknown phase name exits with 2.
  EXPECT_EQ(RunProcess({PELVAR_CLI_PATH, "preview", "--phase", "nonsense"}).exitCode, 2);
}

TEST_F(OperatorCommandsTest, ARequeuedRowIsDeliveredByTheNextCycle) {
  StartServer();
  prefix_.WriteRegistry(settings_.RegistryText());
  // Three cycles leave the sample's refused row at flag 100 while its other rows have been
  // handled.
  for (int n = 0; n < 3; ++n)
    ASSERT_EQ(RunProcess({PELVAR_CLI_PATH, "cycle"}).exitCode, 0);

  auto status = RunProcess({PELVAR_CLI_PATH, "status", "--json"});
  EXPECT_EQ(status.exitCode, 0) << status.err;
  EXPECT_TRUE(JsonSyntax::Valid(status.out)) << status.out;
  EXPECT_NE(status.out.find("{\"table\":\"JCJG_AUTO\",\"agency\":\"J0001\",\"pending\":0,"
                            "\"projectSent\":0,\"duplicate\":2,\"refused\":1}"),
            std::string::npos)
      << status.out;
  EXPECT_NE(status.out.find("\"outcome\":\"completed\",\"refused\":0}"), std::string::npos);
  EXPECT_NE(status.out.find("\"uploaderLock\":"), std::string::npos);

  auto rejected = RunProcess({PELVAR_CLI_PATH, "rejected", "--flag", "100"});
  EXPECT_TRUE(std::regex_match(
      rejected.out,
      std::regex("JCJG_AUTO\tRW-0003 2024-6-2 11:17:23 2024-6-2 11:00:00\t100\tRW-0003 "
                 "2024-6-2 11:17:23 上传失败：CONSTRAINT `HZ_NOT_NEGATIVE` failed[^\n]*\n"
                 "共 1 行被拒\n")))
      << rejected.out;

  // The cause removed, the row is set back (after the question) and sent.
  relay_->Run("UPDATE JCJG_AUTO SET HZ = 1 WHERE RWDBH = 'RW-0003'");
  // Answering "n" to the question declines the requeue: the exit code is 1 and the flag stays 100.
  auto declined =
      RunProcess({PELVAR_CLI_PATH, "requeue", "--table", "JCJG_AUTO", "--key", "RW-0003"}, "n\n");
  EXPECT_EQ(declined.exitCode, 1);
  EXPECT_EQ(Relay("SELECT SENDFLAG FROM JCJG_AUTO WHERE RWDBH = 'RW-0003'"), "100");
  auto requeue =
      RunProcess({PELVAR_CLI_PATH, "requeue", "--table", "jcjg_auto", "--key", "RW-0003", "--yes"});
  EXPECT_EQ(requeue.exitCode, 0) << requeue.err;
  EXPECT_EQ(requeue.out, "将把 JCJG_AUTO 中 1 行设回待上传(0)。\n已重新排队 1 行。\n");
  EXPECT_EQ(Relay("SELECT SENDFLAG FROM JCJG_AUTO WHERE RWDBH = 'RW-0003'"), "0");
  ASSERT_EQ(RunProcess({PELVAR_CLI_PATH, "cycle"}).exitCode, 0);
  // After the next cycle the row has left the relay table, and the server table holds four rows
  // with that key.
  EXPECT_EQ(Relay("SELECT COUNT(*) FROM JCJG_AUTO WHERE RWDBH = 'RW-0003'"), "0");
  EXPECT_EQ(serverDb_->Scalar("SELECT COUNT(*) FROM JCJG_JCDW_AUTO WHERE RWDBH = 'RW-0003'"), "4");
  // Naming a table without any key, flag or --all exits with 2.
  EXPECT_EQ(RunProcess({PELVAR_CLI_PATH, "requeue", "--table", "JCJG_AUTO"}).exitCode, 2);
}

// Relay texts reach the terminal with their control characters shown and
// the JSON document as valid UTF-8, whatever the relay columns hold.
TEST_F(OperatorCommandsTest, RelayTextsNeitherActOnTheTerminalNorBreakTheJson) {
  prefix_.WriteRegistry(settings_.RegistryText());
  // The key gets CR, LF and an escape sequence, and flag 100 makes the row show up in the rejected
  // list.
  relay_->Run(
      "UPDATE JCJG_AUTO SET RWDBH = CONCAT('RW\\r\\n', CHAR(27), '[2J'), SENDFLAG = 100 "
      "WHERE SYSJ = '2024-06-02 11:17:23'");
  // A binary column can hold bytes that are not valid UTF-8, which a text column would refuse.
  relay_->Run("ALTER TABLE JCJG_GC_RPT MODIFY JCDWBH VARBINARY(20) NOT NULL");
  relay_->Run("UPDATE JCJG_GC_RPT SET JCDWBH = UNHEX('FF1B41')");

  auto rejected = RunProcess({PELVAR_CLI_PATH, "rejected", "--table", "JCJG_AUTO"});
  EXPECT_NE(rejected.out.find("JCJG_AUTO\tRW\\r\\n\\x1B[2J 2024-6-2 11:17:23"), std::string::npos)
      << rejected.out;

  auto status = RunProcess({PELVAR_CLI_PATH, "status"});
  // Plain status output holds no raw escape byte and shows it as \x1B instead.
  EXPECT_EQ(status.out.find('\x1B'), std::string::npos) << status.out;
  EXPECT_NE(status.out.find("\\x1BA"), std::string::npos) << status.out;
  auto json = RunProcess({PELVAR_CLI_PATH, "status", "--json"});
  EXPECT_TRUE(JsonSyntax::Valid(json.out)) << json.out;
  EXPECT_EQ(text::ValidUtf8(json.out), json.out);
  EXPECT_NE(json.out.find("\"agency\":\"\uFFFD\\u001bA\""), std::string::npos) << json.out;
}

TEST_F(OperatorCommandsTest, RequeueChangesExactlyTheRowsItAnnounces) {
  prefix_.WriteRegistry(settings_.RegistryText());
  // Rows that equal RQ1 only by collation, or are another agency's.
  relay_->Run(
      "INSERT INTO JCJG_AUTO (JCDWBH, RWDBH, SYSJ, SENDFLAG) VALUES "
      "('J0001','RQ1','2024-01-01 08:00:00',100), ('J0001','rq1','2024-01-01 08:00:00',100), "
      "('J0001','RQ1 ','2024-01-01 08:00:00',100), ('J0002','RQ1','2024-01-01 08:00:00',100), "
      "('J0001','RQ2','2024-01-01 08:00:00',10), ('J0001','RQ3','2024-01-01 08:00:00',100)");
  // Lists each RQ row as its agency, the hex of its key, and its flag, sorted. Hex keeps case and
  // trailing spaces visible, so rows that are equal only by collation stay apart.
  auto flags = [&] {
    return Relay(
        "SELECT GROUP_CONCAT(JCDWBH, HEX(RWDBH), ':', SENDFLAG ORDER BY JCDWBH, HEX(RWDBH)) "
        "FROM JCJG_AUTO WHERE RWDBH LIKE 'RQ%'");
  };
  struct Case {
    std::vector<std::string> arguments;
    std::string out;
    int exitCode;
    std::string flags;
  };
  // The cases run in order on the same rows, so each expected state builds on the last. After
  // --key has set the exact RQ1 row to 0, --flag 100 finds three J0001 rows still at 100. The
  // trigger holds one of them back, the count mismatch rolls everything back, and the flags stay
  // as the first case left them.
  const std::vector<Case> cases = {
      {{"--key", "RQ1"},
       "将把 JCJG_AUTO 中 1 行设回待上传(0)。\n已重新排队 1 行。\n",
       0,
       "J0001525131:0,J000152513120:100,J0001525132:10,J0001525133:100,J0001727131:100,"
       "J0002525131:100"},
      // A trigger keeps RQ3 refused: one row fewer changes than announced.
      {{"--flag", "100"},
       "将把 JCJG_AUTO 中 3 行设回待上传(0)。\n实际会改动 2 行，与上面所说的 3 行不符：已撤销，"
       "未作改动。\n",
       1,
       "J0001525131:0,J000152513120:100,J0001525132:10,J0001525133:100,J0001727131:100,"
       "J0002525131:100"},
      {{"--all"},
       "将把 JCJG_AUTO 中 4 行设回待上传(0)。\n已重新排队 4 行。\n",
       0,
       "J0001525131:0,J000152513120:0,J0001525132:0,J0001525133:0,J0001727131:0,"
       "J0002525131:100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    // The trigger is created only for the case that expects exit code 1, and it is dropped after
    // every case.
    if (c.exitCode == 1) {
      relay_->Run(
          "CREATE TRIGGER KEEP_RQ3 BEFORE UPDATE ON JCJG_AUTO FOR EACH ROW "
          "SET NEW.SENDFLAG = IF(NEW.RWDBH = 'RQ3', OLD.SENDFLAG, NEW.SENDFLAG)");
    }
    std::vector<std::string> command = {PELVAR_CLI_PATH, "requeue", "--table", "JCJG_AUTO"};
    command.insert(command.end(), c.arguments.begin(), c.arguments.end());
    // --yes skips the confirmation, so no input has to be sent.
    command.push_back("--yes");
    auto requeue = RunProcess(command);
    EXPECT_EQ(requeue.exitCode, c.exitCode) << requeue.err;
    EXPECT_EQ(requeue.out, c.out);
    EXPECT_EQ(flags(), c.flags);
    relay_->Run("DROP TRIGGER IF EXISTS KEEP_RQ3");
  }
}

}  // namespace
}  // namespace pelvar::cli
