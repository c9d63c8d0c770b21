/*
 * Offers byte-level string helpers for ASCII case handling, trimming, replacing or escaping
 * control characters, repairing UTF-8 and doubling quotes for SQL literals. Each function works on
 * its argument alone and returns a new string, except the comparisons, which return a bool.
 * ValidUtf8 relies on Utf8SequenceLength to validate one sequence at a time.
 */
#include "text/Strings.h"

#include <cstdio>

namespace pelvar::text {
namespace {

char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

// The length of the well-formed UTF-8 sequence at the start of value, 0 when
// there is none.
std::size_t Utf8SequenceLength(std::string_view value) {
  // value must not be empty, because byte(0) is read unchecked. ValidUtf8 calls it only while text
  // remains.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(value[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80)
    return 1;
  std::size_t length;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The per-lead bounds on the second byte reject overlong and out-of-range forms. For example,
    // E0 80 80 fails because its second byte is below A0.
    low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
    high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    low = lead == 0xF0 ? 0x90 : 0x80;
    high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut short by the end of value counts as malformed.
  if (value.size() < length || byte(1) < low || byte(1) > high)
    return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF)
      return 0;
  }
  return length;
}

}  // namespace

std::string BlankControlCharacters(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    if (IsControl(static_cast<unsigned char>(c)))
      c = ' ';
  }
  return out;
}

std::string ValidUtf8(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  while (!value.empty()) {
    const std::size_t length = Utf8SequenceLength(value);
    if (length == 0) {
      // Only one byte is dropped per replacement, so the scan resumes at the next byte and a valid
      // sequence right after a bad byte is kept.
      out += "\xEF\xBF\xBD";
      value.remove_prefix(1);
    } else {
      out.append(value.substr(0, length));
      value.remove_prefix(length);
    }
  }
  return out;
}

std::string EscapeControlCharacters(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    const auto next = i + 1 < value.size() ? static_cast<unsigned char>(value[i + 1]) : 0;
    char escaped[8];
    if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (IsControl(c)) {
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
    } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
      std::snprintf(escaped, sizeof escaped, "\\u%04X", next);
      out += escaped;
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

std::string Trim(std::string_view value) {
  std::size_t begin = 0;
  std::size_t end = value.size();
  // Comparing as unsigned keeps bytes of 128 and above, such as UTF-8 letters, from counting as
  // blanks.
  while (begin < end && static_cast<unsigned char>(value[begin]) <= 32)
    ++begin;
  while (end > begin && static_cast<unsigned char>(value[end - 1]) <= 32)
    --end;
  return std::string(value.substr(begin, end - begin));
}

bool StartsWithNoCase(std::string_view value, std::string_view prefix) {
  return value.size() >= prefix.size() && EqualsNoCase(value.substr(0, prefix.size()), prefix);
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i]))
      return false;
  }
  return true;
}

std::string UpperAscii(std::string_view value) {
  std::string out(value);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string EscapeSqlLiteral(std::string_view value, SqlDialect dialect) {
  std::string out;
  out.reserve(value.size() + 8);
  for (char c : value) {
    // Each quote is written twice, and in the MySQL dialect each backslash too, so "it's" becomes
    // "it''s".
    if (c == '\'' || (c == '\\' && dialect == SqlDialect::kMySql))
      out.push_back(c);
    out.push_back(c);
  }
  return out;
}

}  // namespace pelvar::text
