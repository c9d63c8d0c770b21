#include "UploadStatement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/Gbk.h"
#include "text/Strings.h"

namespace {

using pelvar::server::RecogniseUploadStatement;

using pelvar::text::Utf8ToGbk;

// A text literal as the client writes it (the frame goes to GBK later).
std::string Literal(const std::string& utf8) {
  return "'" + pelvar::text::EscapeSqlLiteral(utf8, pelvar::text::SqlDialect::kMySql) + "'";
}

TEST(UploadStatementTest, RecognisesTheClientsStatementsAndNothingElse) {
  const std::string tricky = Literal("O'Neil \\ 圽 ''\\\\ 新城");  // 圽 ends in 0x5C
  const std::string key = "JCDWBH='J01' and YPDBH='Y1' ";
  const std::string revision = "delete from JCJG_JCDW_RPTINFO where " + key +
                               "; delete from JCJG_JCDW_GC_RPT where " + key +
                               "; delete from JCJG_JCDW_ALTER where " + key + ";";
  const std::string report =
      "insert into JCJG_JCDW_RPTINFO values ('J01','Y1','','3','0',CURRENT_TIMESTAMP(),0 ,7);";
  struct Case {
    std::string frame;
    std::size_t statements;  // 0: refused
  };
  const std::vector<Case> cases = {
      {"insert into JCJG_JCDW_GC values ('J01','G1'," + tricky + ",'','',7);", 1},
      {"insert into JCJG_JCDW_GC_RPT values ('J01','Y1','G1','S1','新城','0')", 1},
      {"insert into JCJG_JCDW_AUTO values ('J01','R1','2024-1-2 3:04:05','',"
       "'0',CURRENT_TIMESTAMP(),0,-12.5);",
       1},
      {"INSERT INTO JCJG_JCDW_ALTER\r\n VALUES('J01', NULL, 'x');", 1},
      {revision + report, 4},
      // Not the client's: another statement, a second statement behind the
      // insert, a literal that ends elsewhere for the database, a comment,
      // an expression, the revision of another report or agency.
      {"select repeat('x',1048576) from seq_1_to_600", 0},
      {"insert into JCJG_JCDW_GC values ('J01','G1'); drop table JCJG_JCDW_AUTO", 0},
      {"insert into JCJG_JCDW_GC values ('J01','G1\\'); drop table x; -- ')", 0},
      {"insert into JCJG_JCDW_GC values ('J01',1e5)", 0},
      {"insert into JCJG_JCDW_GC values ('J01',0x41)", 0},
      {"insert into JCJG_JCDW_GC values ('J01',_gbk'x')", 0},
      {"insert into JCJG_JCDW_GC values ('J01',/*x*/'G1')", 0},
      {"insert into JCJG_JCDW_GC values ('J01',(select GCMC from JCJG_JCDW_GC))", 0},
      {"insert into JCJG_JCDW_GC values ('J01','G1') on duplicate key update GCBH='G2'", 0},
      {"insert into JCJG_JCDW_GC (JCDWBH) values ('J01')", 0},
      {"insert into mysql.user values ('J01')", 0},
      {"insert into JCJG_JCDW_GC values (1,'G1')", 0},
      {"lock tables JCJG_JCDW_AUTO write", 0},
      {revision, 0},
      {revision + "insert into JCJG_JCDW_RPTINFO values ('J01','Y2','');", 0},
      {revision + "insert into JCJG_JCDW_RPTINFO values ('J02','Y1','');", 0},
      {revision + "insert into JCJG_JCDW_GC values ('J01','Y1','');", 0},
      {"", 0},
  };
  for (const Case& c : cases) {
    auto recognised = RecogniseUploadStatement(Utf8ToGbk(c.frame));
    ASSERT_EQ(recognised ? recognised->statements.size() : 0, c.statements) << c.frame;
    if (recognised) {
      EXPECT_EQ(recognised->agencyNumber, "J01") << c.frame;
    }
  }
  // A lead byte without its trail would let the quote behind it end the
  // literal for one reader and not for the other.
  EXPECT_FALSE(
      RecogniseUploadStatement("insert into JCJG_JCDW_GC values ('J01','\x81'), ('J02','')"));
  auto revised = RecogniseUploadStatement(revision + report);
  ASSERT_TRUE(revised);
  EXPECT_EQ(revised->statements[1],
            "delete from JCJG_JCDW_GC_RPT where " + key.substr(0, key.size() - 1));
  EXPECT_EQ(revised->statements[3], report.substr(0, report.size() - 1));
}

}  // namespace
