// The server's recogniser of upload statements, on two kinds of input.
// Random bytes: whatever it accepts must be, for the database's own lexer
// (GBK characters, backslash escapes, doubled quotes), only inserts and
// deletes whose literals are balanced, with no statement separator and no
// comment outside them. Statements built as the client builds them, from
// random values full of quotes, backslashes and GBK text: every one is
// accepted with its agency number given back.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "UploadStatement.h"
#include "text/Gbk.h"
#include "text/Strings.h"

namespace {

void Check(bool condition) {
  if (!condition)
    std::abort();
}

bool IsGbkLead(unsigned char c) {
  return c >= 0x81 && c <= 0xFE;
}
bool IsGbkTrail(unsigned char c) {
  return c >= 0x40 && c <= 0xFE && c != 0x7F;
}

// The text outside literals, as the database reads the statement; false
// for an unbalanced literal.
bool OutsideLiterals(std::string_view sql, std::string& outside) {
  std::size_t i = 0;
  while (i < sql.size()) {
    if (sql[i] != '\'') {
      outside += sql[i++];
      continue;
    }
    for (++i;; ++i) {
      if (i >= sql.size())
        return false;
      auto c = static_cast<unsigned char>(sql[i]);
      if (IsGbkLead(c) && i + 1 < sql.size() &&
          IsGbkTrail(static_cast<unsigned char>(sql[i + 1]))) {
        ++i;
      } else if (c == '\\') {
        ++i;  // escapes the next byte
      } else if (c == '\'') {
        if (i + 1 < sql.size() && sql[i + 1] == '\'') {
          ++i;
        } else {
          ++i;
          break;
        }
      }
    }
    outside += 'L';
  }
  return true;
}

bool StartsWithWord(std::string_view text, std::string_view word) {
  if (text.size() < word.size())
    return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if ((text[i] | 0x20) != word[i])
      return false;
  }
  return true;
}

void CheckAccepted(std::string_view frame) {
  auto recognised = pelvar::server::RecogniseUploadStatement(frame);
  if (!recognised)
    return;
  Check(!recognised->statements.empty() && recognised->statements.size() != 2 &&
        recognised->statements.size() <= 4);
  for (const std::string& statement : recognised->statements) {
    std::string outside;
    Check(OutsideLiterals(statement, outside));
    Check(StartsWithWord(outside, "insert") || StartsWithWord(outside, "delete"));
    for (std::string_view forbidden : {";", "#", "--", "/*", "`", "\""})
      Check(outside.find(forbidden) == std::string::npos);
  }
}

std::string Literal(const std::string& utf8) {
  return "'" + pelvar::text::EscapeSqlLiteral(utf8, pelvar::text::SqlDialect::kMySql) + "'";
}

void CheckClientStatement(FuzzedDataProvider& data) {
  static constexpr std::string_view kPieces[] = {"'", "\\", "''",   "新城", "圽", "€", " ",
                                                 "0", "J",  "\r\n", "；",   "--", "/*"};
  auto value = [&data] {
    std::string text;
    for (int n = data.ConsumeIntegralInRange(0, 8); n > 0; --n)
      text += kPieces[data.ConsumeIntegralInRange<std::size_t>(0, std::size(kPieces) - 1)];
    return text;
  };
  std::string agency = value();
  std::string statement = "insert into JCJG_JCDW_AUTO values (" + Literal(agency);
  for (int n = data.ConsumeIntegralInRange(0, 12); n > 0; --n)
    statement += "," + Literal(value());
  statement += data.ConsumeBool() ? ",CURRENT_TIMESTAMP(),0,7);" : ")";
  std::string gbk = pelvar::text::Utf8ToGbk(statement);
  auto recognised = pelvar::server::RecogniseUploadStatement(gbk);
  Check(recognised.has_value());
  Check(recognised->agencyNumber == pelvar::text::Utf8ToGbk(agency));
  CheckAccepted(gbk);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  if (size > 0 && bytes[0] == 0) {
    FuzzedDataProvider data(bytes + 1, size - 1);
    CheckClientStatement(data);
    return 0;
  }
  CheckAccepted(std::string_view(reinterpret_cast<const char*>(bytes), size));
  return 0;
}
