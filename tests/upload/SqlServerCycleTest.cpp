// A whole upload cycle with the relay on SQL Server, as the TDS responder
// plays it through FreeTDS: the exact statements the relay receives.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "relay/RelayConnection.h"
#include "support/FakeSupervisionServer.h"
#include "support/RecordingDisplay.h"
#include "support/ScriptedPeer.h"
#include "support/TdsResponder.h"
#include "support/TempPrefix.h"
#include "upload/ServerLink.h"
#include "upload/SiteProfile.h"
#include "upload/UploadCycle.h"

namespace pelvar::upload {
namespace {

using testing::TdsColumn;
using testing::TdsReply;
using testing::TdsResponder;
using testing::TdsType;
using testing::TdsValue;

// Builds one answer: the column descriptions, a single row and a done token with a count of 1.
TdsReply Rows(const std::vector<TdsColumn>& columns, const std::vector<TdsValue>& row) {
  return TdsReply().Columns(columns).Row(row).Done(1);
}

// One whole cycle; tdsVersion holds FreeTDS to a protocol level (empty:
// 7.4). The server's statements go to serverStatements.
void RunCycleThroughResponder(const std::string& tdsVersion,
                              std::vector<std::string>& serverStatements) {
  test::TempPrefix prefix;
  prefix.MakeJournalBase();
  testing::RecordingDisplay display;
  ServerLink link;
  relay::RelayConnection relay;
  testing::FakeSupervisionServer server;
  // The reply starts with the GUID acceptance keyword and its blank, which the prefix match needs.
  server.guidReply = "ZQJCJGGUIDOK 2030-1-2 3:04:05";
  testing::ScriptedPeer peer(server.Script());
  // The database kind "SQL Server" gives the relay statements their "top 30" and N'...' forms.
  SiteProfile profile{"J01", "7", "J01", "127.0.0.1", peer.Port(), "SQL Server"};
  TdsResponder responder;
  db::ConnectionParameters parameters = responder.Parameters();
  parameters.tdsVersion = tdsVersion;
  relay.Configure(parameters);

  using T = TdsType;
  // Every statement sent for execution reaches the responder with this row-count query appended;
  // selections arrive without it.
  const std::string suffix(TdsResponder::kRowCountQuery);
  // Answer and AnswerExecute match the statement text exactly; any other text goes unanswered.
  responder.Answer(
      "select top 30 YPDBH,GCBH,ZJZBH,SJH,GCMC,JSDW,SGDW,JLDW from JCJG_RPTINFO where "
      "SENDFLAG=0 and JCDWBH=N'J01' ",
      Rows({{"YPDBH", T::kVarChar},
            {"GCBH", T::kVarChar},
            {"ZJZBH", T::kVarChar},
            {"SJH", T::kVarChar},
            {"GCMC", T::kNVarChar},
            {"JSDW", T::kVarChar},
            {"SGDW", T::kVarChar},
            {"JLDW", T::kVarChar}},
           {"Y1", "G1", "Z1", "S1", "新城小区3号楼", "建设", "施工", "监理"}));
  // Projects phase: the selected row is marked as waiting (SENDFLAG 1) by its key.
  responder.AnswerExecute(
      "update JCJG_RPTINFO set SENDFLAG=1 where SENDFLAG=0 and JCDWBH=N'J01' and YPDBH=N'Y1' ", 1);
  // Reports phase: the row covers date, decimal, a null float and datetime columns.
  responder.Answer("select top 30 * from JCJG_RPTINFO where SENDFLAG=1 and JCDWBH=N'J01' ",
                   Rows({{"JCDWBH", T::kVarChar},
                         {"YPDBH", T::kVarChar},
                         {"BGBH", T::kVarChar},
                         {"BGRQ", T::kDate},
                         {"YPSL", T::kInt},
                         {"DBSL", T::kDecimal, 10, 2},
                         {"QDDJ", T::kFloat},
                         {"SYRQ", T::kDateTime},
                         {"BGXGCOUNT", T::kInt},
                         {"SENDFLAG", T::kInt}},
                        {"J01", "Y1", "BG1", "2011-05-02", "3", "12.50", std::nullopt,
                         "2011-05-02 08:31:15", "0", "1"}));
  // A trigger on the table reports its own count first.
  responder.AnswerExecute("delete from JCJG_RPTINFO  where JCDWBH=N'J01' and YPDBH=N'Y1' ", 1,
                          TdsReply().DoneInProc(4).Done(1, true));
  // Links are selected only where no report for the same key is still unsent or waiting.
  responder.Answer(
      "select top 30 * from JCJG_GC_RPT where SENDFLAG=0 and JCDWBH=N'J01'"
      " and not exists (select 1 from JCJG_RPTINFO r where r.JCDWBH=JCJG_GC_RPT.JCDWBH and "
      "r.YPDBH=JCJG_GC_RPT.YPDBH and r.SENDFLAG in (0,1))",
      Rows({{"JCDWBH", T::kVarChar},
            {"YPDBH", T::kVarChar},
            {"GCBH", T::kVarChar},
            {"GCMC", T::kNText},
            {"SENDFLAG", T::kInt}},
           {"J01", "Y1", "G1", "新城小区3号楼", "0"}));
  responder.AnswerExecute(
      "delete from JCJG_GC_RPT  where JCDWBH=N'J01' and YPDBH=N'Y1' and GCBH=N'G1' ", 1);
  responder.Answer(
      "select top 30 * from JCJG_ALTER where SENDFLAG=0 and JCDWBH=N'J01'"
      " and not exists (select 1 from JCJG_RPTINFO r where r.JCDWBH=JCJG_ALTER.JCDWBH and "
      "r.YPDBH=JCJG_ALTER.YPDBH and r.SENDFLAG in (0,1))",
      Rows({{"JCDWBH", T::kVarChar},
            {"YPDBH", T::kVarChar},
            {"XGSJ", T::kDateTime2, 18, 7},
            {"RWDBH", T::kVarChar},
            {"SENDFLAG", T::kInt}},
           {"J01", "Y1", "2011-05-02 09:00:00.0456789", "R1", "0"}));
  // The ALTER key keeps the datetime2 value as it arrived, with a dot and seven fraction digits.
  responder.AnswerExecute(
      "delete from JCJG_ALTER  where JCDWBH=N'J01' and YPDBH=N'Y1' and XGSJ='2011-05-02 "
      "09:00:00.0456789' ",
      1);
  responder.Answer(
      "select top 30 * from JCJG_AUTO where SENDFLAG=0 and JCDWBH=N'J01'",
      Rows({{"JCDWBH", T::kVarChar},
            {"RWDBH", T::kVarChar},
            {"SYSJ", T::kDateTime},
            {"CUSTOMSJ", T::kDateTime2, 18, 7},
            {"HZ", T::kReal},
            {"SENDFLAG", T::kInt}},
           {"J01", "R2", "2011-05-02 10:00:00.047", "2011-05-02 10:00:05.1230000", "1.5", "0"}));
  // The AUTO keys use a colon before three millisecond digits for both columns, so the datetime2
  // value is cut to ".123".
  responder.AnswerExecute(
      "delete from JCJG_AUTO  where JCDWBH=N'J01' and RWDBH=N'R2' and SYSJ='2011-05-02 "
      "10:00:00:047' and "
      "CUSTOMSJ='2011-05-02 10:00:05:123' ",
      1);
  // The GUID in the statement is generated, so only its start is matched. The answer is a done
  // token followed by a one-row result.
  responder.AnswerStartingWith(
      "update JCJG_CUSER set GUID = '",
      TdsReply().Done(1, true).Columns({{"", T::kInt}}).Row({"1"}).Done(1));

  UploadCycle cycle(relay, link, display, profile, [] {});
  cycle.RunUploadCycle();

  std::vector<std::string> statements = responder.Statements();
  // 11 statements: five selections, one update and four deletes that settle rows, and the GUID
  // update. On a mismatch, the display's log is printed.
  ASSERT_EQ(statements.size(), 11u) << ::testing::PrintToString(display.logLines);
  // The GUID is taken from the last command line the server saw, so the expected update can name
  // it.
  std::string guid = server.CommandLines().back().substr(15);
  EXPECT_EQ(
      statements,
      (std::vector<std::string>{
          "select top 30 YPDBH,GCBH,ZJZBH,SJH,GCMC,JSDW,SGDW,JLDW from JCJG_RPTINFO where "
          "SENDFLAG=0 and JCDWBH=N'J01' ",
          "update JCJG_RPTINFO set SENDFLAG=1 where SENDFLAG=0 and JCDWBH=N'J01' and YPDBH=N'Y1' " +
              suffix,
          "select top 30 * from JCJG_RPTINFO where SENDFLAG=1 and JCDWBH=N'J01' ",
          "delete from JCJG_RPTINFO  where JCDWBH=N'J01' and YPDBH=N'Y1' " + suffix,
          "select top 30 * from JCJG_GC_RPT where SENDFLAG=0 and JCDWBH=N'J01'"
          " and not exists (select 1 from JCJG_RPTINFO r where r.JCDWBH=JCJG_GC_RPT.JCDWBH and "
          "r.YPDBH=JCJG_GC_RPT.YPDBH and r.SENDFLAG in (0,1))",
          "delete from JCJG_GC_RPT  where JCDWBH=N'J01' and YPDBH=N'Y1' and GCBH=N'G1' " + suffix,
          "select top 30 * from JCJG_ALTER where SENDFLAG=0 and JCDWBH=N'J01'"
          " and not exists (select 1 from JCJG_RPTINFO r where r.JCDWBH=JCJG_ALTER.JCDWBH and "
          "r.YPDBH=JCJG_ALTER.YPDBH and r.SENDFLAG in (0,1))",
          "delete from JCJG_ALTER  where JCDWBH=N'J01' and YPDBH=N'Y1' and XGSJ='2011-05-02 "
          "09:00:00.0456789' " +
              suffix,
          "select top 30 * from JCJG_AUTO where SENDFLAG=0 and JCDWBH=N'J01'",
          "delete from JCJG_AUTO  where JCDWBH=N'J01' and RWDBH=N'R2' and SYSJ='2011-05-02 "
          "10:00:00:047' and "
          "CUSTOMSJ='2011-05-02 10:00:05:123' " +
              suffix,
          "update JCJG_CUSER set GUID = '" + guid + "' " + suffix}));
  // The statements for the server keep their plain literals.
  EXPECT_EQ(server.Statements().at(2),
            "insert into JCJG_JCDW_GC_RPT values ('J01','Y1','G1','新城小区3号楼','0')");
  // Four log lines begin with the check mark followed by a blank.
  std::size_t successes = 0;
  for (const std::string& line : display.logLines)
    successes += line.starts_with("√ ");
  EXPECT_EQ(successes, 4u);
  EXPECT_TRUE(display.logLines.back().ends_with(" 同步信息完成！"));
  // The key pattern is read year first whatever the login's language.
  ASSERT_EQ(responder.Logins().size(), 1u);
  EXPECT_EQ(responder.Logins()[0].dateFormat, "ymd");
  // The login reports the protocol level asked for: one value for "7.1", another for the default.
  EXPECT_EQ(responder.Logins()[0].tdsVersion, tdsVersion == "7.1" ? 0x71000001u : 0x74000004u);
  // The server's statements are handed back so that runs can be compared.
  serverStatements = server.Statements();
}

TEST(SqlServerCycle, SelectsSettlesAndStoresTheIdentityWithSqlServerTexts) {
  std::vector<std::string> serverStatements;
  RunCycleThroughResponder("", serverStatements);
}

// At the protocol level of Windows' own driver, date, time and datetime2
// arrive as text: the same rows settle by the same keys and the server gets
// the same statements, byte for byte.
TEST(SqlServerCycle, DatesArrivingAsTextSettleAsNativeOnes) {
  std::vector<std::string> native;
  std::vector<std::string> asText;
  // Each run builds its own prefix, responder and fake server, so the two runs share nothing but
  // the expectations.
  RunCycleThroughResponder("", native);
  RunCycleThroughResponder("7.1", asText);
  EXPECT_EQ(asText, native);
}

}  // namespace
}  // namespace pelvar::upload
