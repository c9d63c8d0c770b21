#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelvar::server {

// A statement frame recognised as one of the shapes the upload client sends:
//
//   frame    := insert | delete ";" delete ";" delete ";" insert
//   insert   := "insert" "into" TABLE "values" "(" string ("," value)* ")" [";"]
//   delete   := "delete" "from" TABLE "where" "JCDWBH" "=" string
//               "and" "YPDBH" "=" string
//   value    := string | number | "NULL" | "CURRENT_TIMESTAMP" "(" ")"
//   string   := "'" (GBK character | "''" | "\\" | other byte but "'" "\")* "'"
//   number   := ["-"] digits ["." digits]
//
// TABLE is one of the five server tables, named exactly; keywords are read
// without regard to case and tokens may be separated by blanks, tabs, CR
// and LF. The revision's deletes are of JCJG_JCDW_RPTINFO, JCJG_JCDW_GC_RPT
// and JCJG_JCDW_ALTER in that order, each with the agency number and sample
// number of its insert, which is into JCJG_JCDW_RPTINFO. A GBK lead byte
// must have its trail byte (so a trail 0x5C is never read as a backslash),
// and a backslash escapes only a backslash: the literals end exactly where
// the database (connection character set gbk) ends them. Nothing else is
// recognised: no comments, no other statements, no expressions.
struct UploadStatement {
  std::string agencyNumber;             // the insert's first value, unescaped
  std::vector<std::string> statements;  // each statement's bytes, without ";"
};

// The frame's statements, or nothing when the frame is not an upload
// statement. Works on the GBK bytes as they came from the wire.
std::optional<UploadStatement> RecogniseUploadStatement(std::string_view frame);

}  // namespace pelvar::server
