/*
 * Recognises the only frames the server runs. A tokeniser splits the GBK frame into words, quoted
 * strings, numbers and punctuation, refusing any byte it cannot classify; a recursive-descent
 * Parser then accepts exactly two shapes. One is a single INSERT INTO one of five named tables
 * with a literal value list whose first value is a string, the agency number. The other is three
 * DELETEs of the revision tables keyed by JCDWBH and YPDBH, followed by an INSERT into
 * JCJG_JCDW_RPTINFO whose first two values must equal every DELETE's key. The result carries each
 * statement's own bytes, trailing blanks trimmed, and the agency number; anything else yields
 * nullopt.
 */
#include "UploadStatement.h"

#include <array>
#include <cstddef>

namespace pelvar::server {
namespace {

// Names are matched as whole word tokens, so JCJG_JCDW_GC never matches the start of
// JCJG_JCDW_GC_RPT.
constexpr std::array<std::string_view, 5> kTables = {
    "JCJG_JCDW_GC", "JCJG_JCDW_RPTINFO", "JCJG_JCDW_GC_RPT", "JCJG_JCDW_ALTER", "JCJG_JCDW_AUTO"};
// The DELETEs must come in exactly this order.
constexpr std::array<std::string_view, 3> kRevisionTables = {"JCJG_JCDW_RPTINFO",
                                                             "JCJG_JCDW_GC_RPT", "JCJG_JCDW_ALTER"};
constexpr std::string_view kRevisedTable = "JCJG_JCDW_RPTINFO";

enum class Kind { kWord, kString, kNumber, kPunctuation, kEnd };

struct Token {
  Kind kind = Kind::kEnd;
  // A view into the frame, which must outlive the tokens.
  std::string_view text;  // as written; a string's quotes included
  std::string value;      // a string's value, unescaped
  // The end token's begin is the frame's size; Text uses it as the end of the last statement.
  std::size_t begin = 0;  // offset in the frame
};

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsWordByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || IsDigit(c);
}
// A lead byte takes the next byte with it, so a trail byte that equals a quote or a backslash can
// neither end a string nor start an escape.
bool IsGbkLead(unsigned char c) {
  return c >= 0x81 && c <= 0xFE;
}
bool IsGbkTrail(unsigned char c) {
  return c >= 0x40 && c <= 0xFE && c != 0x7F;
}
bool SameWord(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // ASCII-only case folding, used for keywords; other bytes compare as they are.
    char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
    char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
    if (x != y)
      return false;
  }
  return true;
}

// Splits the frame into tokens; false at the first byte that begins none.
bool Tokenise(std::string_view frame, std::vector<Token>& tokens) {
  std::size_t i = 0;
  for (;;) {
    while (i < frame.size() && IsBlank(frame[i]))
      ++i;
    Token token;
    token.begin = i;
    if (i == frame.size()) {
      tokens.push_back(token);
      return true;
    }
    char c = frame[i];
    std::size_t start = i;
    // Only two escapes are read: a doubled quote and a doubled backslash, so 'O''Brien' has the
    // value O'Brien. Any other backslash, or a string without its closing quote, refuses the whole
    // frame.
    if (c == '\'') {
      token.kind = Kind::kString;
      for (++i;;) {
        if (i >= frame.size())
          return false;
        char byte = frame[i];
        if (IsGbkLead(static_cast<unsigned char>(byte))) {
          if (i + 1 >= frame.size() || !IsGbkTrail(static_cast<unsigned char>(frame[i + 1])))
            return false;
          token.value.append(frame.substr(i, 2));
          i += 2;
        } else if (byte == '\\') {
          if (i + 1 >= frame.size() || frame[i + 1] != '\\')
            return false;
          token.value += '\\';
          i += 2;
        } else if (byte == '\'') {
          if (i + 1 < frame.size() && frame[i + 1] == '\'') {
            token.value += '\'';
            i += 2;
          } else {
            ++i;
            break;
          }
        } else {
          token.value += byte;
          ++i;
        }
      }
    } else if (IsDigit(c) || (c == '-' && i + 1 < frame.size() && IsDigit(frame[i + 1]))) {
      token.kind = Kind::kNumber;
      ++i;
      while (i < frame.size() && IsDigit(frame[i]))
        ++i;
      // A fraction needs a digit after the dot: "1.5" is one token, while "1." and "1.5.2" leave a
      // dot behind and are refused below.
      if (i + 1 < frame.size() && frame[i] == '.' && IsDigit(frame[i + 1])) {
        ++i;
        while (i < frame.size() && IsDigit(frame[i]))
          ++i;
      }
      // 0x41, 1e5, 1.2.3: the database reads them otherwise.
      if (i < frame.size() && (IsWordByte(frame[i]) || frame[i] == '.'))
        return false;
    } else if (IsWordByte(c)) {
      token.kind = Kind::kWord;
      while (i < frame.size() && IsWordByte(frame[i]))
        ++i;
      // A word straight before a quote is an introducer or a hex literal.
      if (i < frame.size() && frame[i] == '\'')
        return false;
    } else if (c == '(' || c == ')' || c == ',' || c == ';' || c == '=') {
      token.kind = Kind::kPunctuation;
      ++i;
    } else {
      // Any other byte, such as a double quote, backtick or operator, refuses the whole frame.
      return false;
    }
    token.text = frame.substr(start, i - start);
    tokens.push_back(std::move(token));
  }
}

class Parser {
 public:
  Parser(std::string_view frame, const std::vector<Token>& tokens)
      : frame_(frame), tokens_(tokens) {}

  std::optional<UploadStatement> Frame() {
    UploadStatement out;
    if (Peek(Kind::kWord, "delete")) {
      std::array<std::pair<std::string, std::string>, 3> keys;
      for (std::size_t i = 0; i < kRevisionTables.size(); ++i) {
        // Each DELETE's text runs from its first token up to the ";" just taken, which is left
        // out.
        std::size_t begin = tokens_[at_].begin;
        if (!Delete(kRevisionTables[i], keys[i]) || !Take(Kind::kPunctuation, ";"))
          return std::nullopt;
        out.statements.push_back(Text(begin, tokens_[at_ - 1].begin));
      }
      std::vector<std::optional<std::string>> values;
      std::size_t begin = tokens_[at_].begin;
      // At least two values are needed so values[1] exists; values[0] is always the agency string.
      if (!Insert(kRevisedTable, values) || values.size() < 2)
        return std::nullopt;
      for (const auto& key : keys) {
        // A key must equal a string value; a second value given as NULL or a number is nullopt and
        // never equals one, so the frame is refused.
        if (key.first != values[0] || key.second != values[1])
          return std::nullopt;
      }
      // The insert's text ends before its optional ";" or the end token.
      out.statements.push_back(Text(begin, tokens_[at_].begin));
      out.agencyNumber = *values[0];
    } else {
      std::vector<std::optional<std::string>> values;
      std::size_t begin = tokens_[at_].begin;
      if (!Insert({}, values))
        return std::nullopt;
      out.statements.push_back(Text(begin, tokens_[at_].begin));
      // Insert always records the agency string first, so values[0] is never empty.
      out.agencyNumber = *values[0];
    }
    // The insert's own ";" is optional and ends the frame.
    if (tokens_[at_].kind == Kind::kPunctuation && tokens_[at_].text == ";")
      ++at_;
    if (tokens_[at_].kind != Kind::kEnd)
      return std::nullopt;
    return out;
  }

 private:
  // The token list always ends with the end token and nothing matches kEnd, so at_ never moves
  // past it and tokens_[at_] stays in range.
  bool Peek(Kind kind, std::string_view text = {}) const {
    const Token& token = tokens_[at_];
    return token.kind == kind && (text.empty() || SameWord(token.text, text));
  }
  bool Take(Kind kind, std::string_view text = {}) {
    if (!Peek(kind, text))
      return false;
    ++at_;
    return true;
  }
  // A name is exact: the database's table names are case-sensitive here.
  bool TakeName(std::string_view name) {
    // Names compare exactly, unlike keywords, which go through SameWord.
    if (!Peek(Kind::kWord) || tokens_[at_].text != name)
      return false;
    ++at_;
    return true;
  }
  bool TakeString(std::string* value) {
    if (!Peek(Kind::kString))
      return false;
    if (value != nullptr)
      *value = tokens_[at_].value;
    ++at_;
    return true;
  }
  // The frame's bytes from begin up to end, blanks at the end left out.
  std::string Text(std::size_t begin, std::size_t end) const {
    // begin is always a token's start, so only trailing blanks need trimming.
    while (end > begin && IsBlank(frame_[end - 1]))
      --end;
    return std::string(frame_.substr(begin, end - begin));
  }

  // table empty: any of the five.
  bool Insert(std::string_view table, std::vector<std::optional<std::string>>& values) {
    if (!Take(Kind::kWord, "insert") || !Take(Kind::kWord, "into"))
      return false;
    bool known = false;
    for (std::string_view name : kTables) {
      if ((table.empty() || name == table) && TakeName(name)) {
        known = true;
        break;
      }
    }
    if (!known || !Take(Kind::kWord, "values") || !Take(Kind::kPunctuation, "("))
      return false;
    std::string agency;
    if (!TakeString(&agency))
      return false;
    values.push_back(agency);
    // Only string values are recorded as text; numbers, NULL and CURRENT_TIMESTAMP() are recorded
    // as nullopt, since only strings are compared against keys.
    while (Take(Kind::kPunctuation, ",")) {
      if (Peek(Kind::kString)) {
        values.push_back(tokens_[at_++].value);
      } else if (Take(Kind::kNumber) || Take(Kind::kWord, "NULL")) {
        values.emplace_back(std::nullopt);
      } else if (Take(Kind::kWord, "CURRENT_TIMESTAMP")) {
        if (!Take(Kind::kPunctuation, "(") || !Take(Kind::kPunctuation, ")"))
          return false;
        values.emplace_back(std::nullopt);
      } else {
        return false;
      }
    }
    // No column list is accepted: the values follow the table name directly.
    return Take(Kind::kPunctuation, ")");
  }

  bool Delete(std::string_view table, std::pair<std::string, std::string>& key) {
    // Keywords are case-insensitive; both key columns must appear in this order, each compared to
    // a string literal.
    return Take(Kind::kWord, "delete") && Take(Kind::kWord, "from") && TakeName(table) &&
           Take(Kind::kWord, "where") && TakeName("JCDWBH") && Take(Kind::kPunctuation, "=") &&
           TakeString(&key.first) && Take(Kind::kWord, "and") && TakeName("YPDBH") &&
           Take(Kind::kPunctuation, "=") && TakeString(&key.second);
  }

  std::string_view frame_;
  const std::vector<Token>& tokens_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<UploadStatement> RecogniseUploadStatement(std::string_view frame) {
  std::vector<Token> tokens;
  if (!Tokenise(frame, tokens))
    return std::nullopt;
  // The parser holds views into the frame and a reference to the tokens, both of which live until
  // this call returns.
  return Parser(frame, tokens).Frame();
}

}  // namespace pelvar::server
