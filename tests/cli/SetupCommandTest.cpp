/*
 * Runs pelvar-cli's setup command as a child process in a temporary prefix and checks its exit
 * code, its standard error and the GBK registry file it writes. Validation failures exit 1 with
 * the dialog's message and write nothing. Malformed option values exit 2 and leave the stored file
 * unchanged. Later runs start from the values already stored. The second test needs the test
 * database and checks the agency number that setup writes into the relay's jcjg_cuser table.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Autostart.h"
#include "platform/Paths.h"
#include "support/Process.h"
#include "support/TempPrefix.h"
#include "support/TestDatabase.h"
#include "text/Gbk.h"

namespace pelvar::cli {
namespace {

using test::RunProcess;

std::string Stored(const test::TempPrefix& prefix) {
  // The registry file is stored as GBK bytes, so it is converted to UTF-8 here before being
  // compared with the UTF-8 literals below.
  return text::GbkToUtf8(prefix.ReadRegistryBytes());
}

TEST(SetupCommand, ValidatesAndSavesLikeTheDialog) {
  test::TempPrefix prefix;
  // No --dwbh and an empty interval: the empty agency number is the message reported.
  auto result = RunProcess({PELVAR_CLI_PATH, "setup", "--scan-time", ""});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "检测机构 监管编号 不能空！\n");
  // The interval is 301, one above the dialog's upper bound.
  result = RunProcess({PELVAR_CLI_PATH, "setup", "--dwbh=zq", "--scan-time=301"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "数据上传间隔 限制在60-300秒之间！\n");
  // "6O" ends in a letter O, so parsing as an integer fails, and the message differs from the
  // range check.
  result = RunProcess({PELVAR_CLI_PATH, "setup", "--dwbh=zq", "--scan-time=6O"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "'6O' is not a valid integer value.\n");
  // A CR LF inside the agency number is refused with the control-character message.
  result = RunProcess({PELVAR_CLI_PATH, "setup", "--dwbh=zq\r\nZQJCJGSEND 1"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "检测机构 监管编号 不能含控制字符！\n");
  // None of the four refused runs created the registry file.
  EXPECT_FALSE(std::filesystem::exists(prefix.RegistryFile()));

  // Unspecified fields take the dialog's initial contents; no type chosen,
  // so the check fails and the save goes on.
  result = RunProcess({PELVAR_CLI_PATH, "setup", "--dwbh= zq ", "--auto-start", "--auto-send"});
  // Exit code 0 even though the relay check failed: the message goes to standard error and the
  // file is still written, keeping " zq " with its spaces.
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "中转数据库设置错误！\n");
  // In decimal: RemotePort 0x32e7 is 13031, ScanTime 0x64 is 100, which is within 60-300, and
  // DBPort 0xcea is 3306.
  EXPECT_EQ(Stored(prefix),
            "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZIRODU\\DAVIV]\r\n"
            "\"Dwbh\"=\" zq \"\r\n\"RemoteHost\"=\"supervision.example\"\r\n"
            "\"RemotePort\"=dword:000032e7\r\n\"ScanTime\"=dword:00000064\r\n"
            "\"IsAutoSend\"=dword:00000001\r\n\"DBType\"=\"\"\r\n\"DBHost\"=\"127.0.0.1\"\r\n"
            "\"DBName\"=\"DAVIV\"\r\n\"DBUser\"=\"\"\r\n\"DBPasswd\"=\"\"\r\n"
            "\"DBPort\"=dword:00000cea\r\n\r\n");
  EXPECT_TRUE(platform::AutostartEntryPresent());

  // Afterwards the stored values stand in; a type without a port proposes
  // the type's port.
  result = RunProcess({PELVAR_CLI_PATH, "setup", "--db-type", "sql server", "--no-auto-start"});
  // "sql server" is stored as "SQL Server", and DBPort becomes 0x599, which is 1433. Dwbh and
  // IsAutoSend keep the values from the previous run.
  EXPECT_EQ(result.exitCode, 0);
  std::string stored = Stored(prefix);
  EXPECT_NE(stored.find("\"Dwbh\"=\" zq \"\r\n"), std::string::npos);
  EXPECT_NE(stored.find("\"IsAutoSend\"=dword:00000001\r\n"), std::string::npos);
  EXPECT_NE(stored.find("\"DBType\"=\"SQL Server\"\r\n"), std::string::npos);
  EXPECT_NE(stored.find("\"DBPort\"=dword:00000599\r\n"), std::string::npos);
  EXPECT_FALSE(platform::AutostartEntryPresent());

  // The values the dialog does not show; a site code that is not one
  // SQL value is refused before anything is written.
  result = RunProcess({PELVAR_CLI_PATH, "setup", "--site-code='A''01'", "--site-name", "中心站",
                       "--db-driver=ODBC Driver 17 for SQL Server"});
  // 'A''01' is one quoted SQL string with a doubled quote inside, so it is accepted and stored
  // verbatim.
  EXPECT_EQ(result.exitCode, 0);
  stored = Stored(prefix);
  EXPECT_NE(stored.find("\"DBDriver\"=\"ODBC Driver 17 for SQL Server\"\r\n"), std::string::npos);
  EXPECT_NE(stored.find("\"SiteCode\"=\"'A''01'\"\r\n\"SiteName\"=\"中心站\"\r\n"),
            std::string::npos);
  for (const char* code : {"7);drop table t;(1", "'A01", "1.", "x"})
    EXPECT_EQ(RunProcess({PELVAR_CLI_PATH, "setup", "--site-code", code}).exitCode, 2) << code;
  result = RunProcess({PELVAR_CLI_PATH, "setup", "--db-type=Oracle"});
  EXPECT_EQ(result.exitCode, 2);
  result = RunProcess({PELVAR_CLI_PATH, "setup", "--colour=red"});
  EXPECT_EQ(result.exitCode, 2);
  // None of the exit-2 runs changed the stored file.
  EXPECT_EQ(Stored(prefix), stored);
}

TEST(SetupCommand, ChecksTheRelayDatabase) {
  PELVAR_REQUIRE_TEST_DATABASE();
  test::TempPrefix prefix;
  test::TestDatabase database;
  database.Run("create table jcjg_cuser (dwbh varchar(50), GUID varchar(40))");
  db::ConnectionParameters p = database.MySqlParameters();
  auto result = RunProcess({PELVAR_CLI_PATH, "setup", "--dwbh=ZQ'01", "--db-type=MySQL",
                            "--db-host=" + p.server, "--db-port=" + std::to_string(p.port),
                            "--db-name=" + p.database, "--db-user=" + p.userName,
                            "--db-password=" + p.password});
  // With a reachable relay the check passes silently, and the apostrophe in ZQ'01 arrives in
  // jcjg_cuser unchanged.
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(database.Scalar("select dwbh from jcjg_cuser"), "ZQ'01");
}

}  // namespace
}  // namespace pelvar::cli
