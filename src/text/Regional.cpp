/*
 * Formats and parses dates, times and numbers according to a RegionalForms. Formatting walks a
 * picture one run of equal letters at a time and appends each field's text. Parsing turns the
 * short-date picture into a DatePicture (field order plus the literal texts around the fields),
 * matches the input against it and then reads an optional time. If that fails, parsing tries the
 * plain yyyy-M-d layout. MachineForms caches the system's forms for the whole process, and every
 * public function defaults to them.
 */
#include "text/Regional.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "text/Error.h"
#include "text/RegionalSystem.h"
#include "text/Strings.h"

namespace pelvar::text {
namespace {

// The 64-byte buffer bounds the output, and a negative snprintf result yields an empty string.
std::string Printf(const char* format, auto... args) {
  char buffer[64];
  int n = std::snprintf(buffer, sizeof buffer, format, args...);
  return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

// Appends value in decimal, zero-padded to width digits.
void AppendNumber(std::string& out, int value, int width) {
  char digits[12];
  int n = 0;
  // The magnitude is taken unsigned and the sign is written before the padding, so
  // AppendNumber(out, -5, 2) collects the digit "5", pushes '-', pads one '0' and gives "-05".
  unsigned v = value < 0 ? static_cast<unsigned>(-value) : static_cast<unsigned>(value);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0 && n < 11);
  if (value < 0)
    out.push_back('-');
  for (int i = n; i < width; ++i)
    out.push_back('0');
  while (n > 0)
    out.push_back(digits[--n]);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads 1 to maxDigits digits at pos into value.
bool ReadNumber(std::string_view s, std::size_t& pos, int maxDigits, int& value) {
  int digits = 0;
  value = 0;
  while (pos < s.size() && IsDigit(s[pos]) && digits < maxDigits) {
    value = value * 10 + (s[pos] - '0');
    ++pos;
    ++digits;
  }
  // The read fails when another digit follows the limit, so "123" with maxDigits 2 is rejected
  // instead of being split as "12" and "3".
  return digits > 0 && !(pos < s.size() && IsDigit(s[pos]));
}

bool Expect(std::string_view s, std::size_t& pos, char c) {
  if (pos < s.size() && s[pos] == c) {
    ++pos;
    return true;
  }
  return false;
}

// A run of one picture letter: its letter and how often it repeats.
std::size_t RunLength(std::string_view picture, std::size_t pos) {
  // pos must index a character of picture, because the run counts picture[pos] itself.
  std::size_t n = 1;
  while (pos + n < picture.size() && picture[pos + n] == picture[pos])
    ++n;
  return n;
}

// Appends the quoted text starting at picture[pos] (a quote) and moves pos
// past its closing quote.
void AppendQuoted(std::string_view picture, std::size_t& pos, std::string& out) {
  // An unterminated quote copies everything to the end of the picture, and a doubled quote inside
  // yields one quote: "'o''clock'" appends o'clock.
  for (++pos; pos < picture.size(); ++pos) {
    if (picture[pos] != '\'') {
      out.push_back(picture[pos]);
    } else if (pos + 1 < picture.size() && picture[pos + 1] == '\'') {
      out.push_back('\'');
      ++pos;
    } else {
      ++pos;
      return;
    }
  }
}

// The first character (UTF-8) of text.
std::string_view FirstCharacter(std::string_view text) {
  if (text.empty())
    return text;
  std::size_t n = 1;
  // The loop skips continuation bytes (10xxxxxx), so a multi-byte designator loses nothing but
  // whole characters.
  while (n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
    ++n;
  return text.substr(0, n);
}

// A short date picture read for parsing: the order of its day, month and
// year fields and the texts around them.
struct DatePicture {
  char fields[3] = {'y', 'M', 'd'};
  int yearDigits = 4;
  std::string prefix;
  std::string separators[2] = {"-", "-"};
  std::string suffix;
};

// Quoted text and other characters collect in the literal slot given by the number of fields seen
// so far. Slot 0 becomes the prefix, slots 1 and 2 the separators and slot 3 the suffix, and the
// era letter g is dropped. Example: "dd.MM.yyyy" gives fields d, M, y, separators "." and "." and
// four-digit years. A fourth field, a repeated field or fewer than three fields give the default
// yyyy-M-d.
DatePicture ReadDatePicture(std::string_view picture) {
  DatePicture out;
  std::string literals[4];
  char fields[3] = {};
  int count = 0;
  for (std::size_t pos = 0; pos < picture.size();) {
    char c = picture[pos];
    if (c == '\'') {
      if (count <= 3)
        AppendQuoted(picture, pos, literals[count]);
      continue;
    }
    std::size_t n = RunLength(picture, pos);
    if (c == 'd' || c == 'M' || c == 'y') {
      if (count == 3)
        return DatePicture{};
      if (c == 'y')
        out.yearDigits = n <= 2 ? 2 : 4;
      fields[count++] = c;
    } else if (c != 'g') {
      literals[count].append(n, c);
    }
    pos += n;
  }
  if (count != 3 || fields[0] == fields[1] || fields[1] == fields[2] || fields[0] == fields[2])
    return DatePicture{};
  std::copy(fields, fields + 3, out.fields);
  out.prefix = literals[0];
  out.separators[0] = literals[1];
  out.separators[1] = literals[2];
  out.suffix = literals[3];
  return out;
}

bool ExpectText(std::string_view s, std::size_t& pos, std::string_view expected) {
  // An empty expected text always matches without moving pos, so an empty prefix, separator or
  // suffix needs nothing in the input.
  if (s.substr(pos).starts_with(expected)) {
    pos += expected.size();
    return true;
  }
  return false;
}

// Reads the date at pos as picture lays it out.
bool ReadDate(std::string_view s, std::size_t& pos, const DatePicture& picture, DateTime& out) {
  if (!ExpectText(s, pos, picture.prefix))
    return false;
  for (int i = 0; i < 3; ++i) {
    char field = picture.fields[i];
    std::size_t start = pos;
    int value = 0;
    // Years accept up to four digits even for a two-digit picture, while months and days accept up
    // to two.
    if (!ReadNumber(s, pos, field == 'y' ? 4 : 2, value))
      return false;
    if (field == 'y') {
      // A two-digit year of a two-digit picture lies in 1950 to 2049.
      if (picture.yearDigits == 2 && pos - start <= 2)
        value += value < 50 ? 2000 : 1900;
      out.year = value;
    } else if (field == 'M') {
      out.month = value;
    } else {
      out.day = value;
    }
    if (i < 2 && !ExpectText(s, pos, picture.separators[i]))
      return false;
  }
  // The suffix is optional. Anything left unread here makes TryParseDateTime fail its end-of-text
  // check.
  ExpectText(s, pos, picture.suffix);
  return true;
}

bool ExpectDesignator(std::string_view s, std::size_t& pos, std::string_view designator) {
  // Unlike ExpectText, an empty designator never matches, so forms without AM/PM texts accept no
  // designator. The comparison ignores ASCII case.
  if (designator.empty() || !StartsWithNoCase(s.substr(pos), designator))
    return false;
  pos += designator.size();
  return true;
}

void SkipBlanks(std::string_view s, std::size_t& pos) {
  while (pos < s.size() && IsBlank(s[pos]))
    ++pos;
}

bool ExpectTimeSeparator(std::string_view s, std::size_t& pos, const RegionalForms& forms) {
  // A colon is always accepted, and the regional separator only when it is not empty.
  return Expect(s, pos, ':') ||
         (!forms.timeSeparator.empty() && ExpectText(s, pos, forms.timeSeparator));
}

// Reads "[designator] H:mm[:ss[.zzz]] [designator]" at pos.
bool ReadTime(std::string_view s, std::size_t& pos, const RegionalForms& forms, DateTime& out) {
  int designator = 0;  // 1 AM, 2 PM
  // The designator == 0 guard lets the two calls consume at most one designator. In "PM 3:00 PM"
  // the second one stays unread and fails the caller's end check.
  auto readDesignator = [&] {
    if (designator == 0 && ExpectDesignator(s, pos, forms.amDesignator)) {
      designator = 1;
    } else if (designator == 0 && ExpectDesignator(s, pos, forms.pmDesignator)) {
      designator = 2;
    }
  };
  readDesignator();
  SkipBlanks(s, pos);
  if (!ReadNumber(s, pos, 2, out.hour) || !ExpectTimeSeparator(s, pos, forms) ||
      !ReadNumber(s, pos, 2, out.minute)) {
    return false;
  }
  if (ExpectTimeSeparator(s, pos, forms)) {
    if (!ReadNumber(s, pos, 2, out.second))
      return false;
    if (Expect(s, pos, '.') || ExpectText(s, pos, forms.decimalSeparator)) {
      if (!ReadNumber(s, pos, 3, out.millisecond))
        return false;
    }
  }
  std::size_t afterTime = pos;
  SkipBlanks(s, pos);
  readDesignator();
  if (designator == 0)
    pos = afterTime;
  // With a designator the hour must be 1 to 12. Then 12 AM becomes 0, 12 PM stays 12 and 3 PM
  // becomes 15.
  if (designator != 0 && (out.hour == 0 || out.hour > 12))
    return false;
  if (designator == 1 && out.hour == 12)
    out.hour = 0;
  if (designator == 2 && out.hour < 12)
    out.hour += 12;
  return true;
}

bool TryParseDateTime(std::string_view text, const DatePicture& picture, const RegionalForms& forms,
                      DateTime& out) {
  std::size_t pos = 0;
  SkipBlanks(text, pos);
  out = DateTime{};
  // Fields the text does not give stay zero, so a date alone parses as that day's midnight.
  out.hour = out.minute = out.second = out.millisecond = 0;
  if (!ReadDate(text, pos, picture, out))
    return false;
  std::size_t afterDate = pos;
  SkipBlanks(text, pos);
  // A time is read only if at least one blank follows the date and text remains after the blanks.
  // "2011-5-2x" therefore reaches the end check and fails there.
  if (pos < text.size() && pos > afterDate && !ReadTime(text, pos, forms, out))
    return false;
  SkipBlanks(text, pos);
  // The whole text must be used and the result must pass DateTime::IsValid.
  return pos == text.size() && out.IsValid();
}

}  // namespace

const RegionalForms& MachineForms() {
  // A function-local static is built on first use, so the system settings are read once per
  // process.
  static const RegionalForms forms = regional_system::ReadMachineForms();
  return forms;
}

// Runs for every date column of every row read: no printf-style
// formatting, one pass over the picture.
std::string FormatPicture(std::string_view picture, const DateTime& value,
                          const RegionalForms& forms) {
  std::string out;
  out.reserve(picture.size() + 4);
  for (std::size_t pos = 0; pos < picture.size();) {
    char c = picture[pos];
    if (c == '\'') {
      AppendQuoted(picture, pos, out);
      continue;
    }
    std::size_t n = RunLength(picture, pos);
    // A single letter is unpadded and two or more pad to two digits. For years, three or more
    // letters write all four digits.
    int width = n >= 2 ? 2 : 1;
    switch (c) {
      case 'd':
        AppendNumber(out, value.day, width);
        break;
      case 'M':
        AppendNumber(out, value.month, width);
        break;
      case 'y':
        if (n <= 2) {
          // 2011 gives "11" under yy and 2005 gives "5" under y.
          AppendNumber(out, value.year % 100, width);
        } else {
          AppendNumber(out, value.year, 4);
        }
        break;
      case 'H':
        AppendNumber(out, value.hour, width);
        break;
      case 'h':
        // Hours 0 and 12 both show as 12, and 13 shows as 1.
        AppendNumber(out, value.hour % 12 == 0 ? 12 : value.hour % 12, width);
        break;
      case 'm':
        AppendNumber(out, value.minute, width);
        break;
      case 's':
        AppendNumber(out, value.second, width);
        break;
      case 't': {
        std::string_view designator = value.hour < 12 ? forms.amDesignator : forms.pmDesignator;
        out.append(n == 1 ? FirstCharacter(designator) : designator);
        break;
      }
      case 'g':
        break;
      default:
        // Any other letter or character is copied as often as it repeats.
        out.append(n, c);
    }
    pos += n;
  }
  return out;
}

std::string ShortDate(const DateTime& value, const RegionalForms& forms) {
  return FormatPicture(forms.shortDate, value, forms);
}

std::string LongTime(const DateTime& value, const RegionalForms& forms) {
  return FormatPicture(forms.longTime, value, forms);
}

std::string TimeStamp(const DateTime& value, const RegionalForms& forms) {
  if (value.IsMidnight() && value.millisecond == 0)
    return ShortDate(value, forms);
  return ShortDate(value, forms) + " " + LongTime(value, forms);
}

std::string DateTimeText(const DateTime& value, const RegionalForms& forms) {
  if (value.IsMidnight())
    return ShortDate(value, forms);
  return ShortDate(value, forms) + " " + LongTime(value, forms);
}

std::string KeyDateTime(const DateTime& value, const RegionalForms& forms) {
  std::string out;
  out.reserve(23 + 3 * forms.timeSeparator.size());
  AppendNumber(out, value.year, 4);
  out.push_back('-');
  AppendNumber(out, value.month, 2);
  out.push_back('-');
  AppendNumber(out, value.day, 2);
  out.push_back(' ');
  AppendNumber(out, value.hour, 2);
  out += forms.timeSeparator;
  AppendNumber(out, value.minute, 2);
  out += forms.timeSeparator;
  AppendNumber(out, value.second, 2);
  out += forms.timeSeparator;
  AppendNumber(out, value.millisecond, 3);
  return out;
}

std::string FloatText(double value, const RegionalForms& forms) {
  if (std::isnan(value))
    return "NAN";
  if (std::isinf(value))
    return value > 0 ? "INF" : "-INF";
  // Testing value == 0 also catches negative zero, which %.15g would print as "-0".
  if (value == 0)
    return "0";
  // %.15g already switches to exponent form exactly outside
  // 0.0001 <= |value| < 1E15 and drops trailing zeros; only the exponent's
  // spelling differs: "1e+15" becomes "1E15", "1e-05" becomes "1E-5".
  std::string s = Printf("%.15g", value);
  auto e = s.find('e');
  std::string out = s;
  if (e != std::string::npos) {
    std::string mantissa = s.substr(0, e);
    std::string exponent = s.substr(e + 1);
    bool negative = !exponent.empty() && exponent[0] == '-';
    // The leading sign and zeros are dropped from the exponent: "+15" gives "15", and "-05" sets
    // negative and gives "5", making "1E-5". An all-zero exponent gives "0".
    std::size_t digits = exponent.find_first_not_of("+-0");
    out = mantissa + "E" + (negative ? "-" : "");
    out += digits == std::string::npos ? "0" : exponent.substr(digits);
  }
  UseDecimalSeparator(out, forms);
  return out;
}

// Only the first point is replaced, and the number is left untouched when the regional separator
// is already ".".
void UseDecimalSeparator(std::string& number, const RegionalForms& forms) {
  if (forms.decimalSeparator == ".")
    return;
  auto point = number.find('.');
  if (point != std::string::npos)
    number.replace(point, 1, forms.decimalSeparator);
}

DateTime ParseDateTime(std::string_view text, const RegionalForms& forms) {
  DateTime out;
  // Each try starts again from a cleared DateTime, so a failed regional try leaves nothing behind
  // for the yyyy-M-d try.
  if (TryParseDateTime(text, ReadDatePicture(forms.shortDate), forms, out) ||
      TryParseDateTime(text, DatePicture{}, forms, out)) {
    return out;
  }
  throw Error(FormatMessage("'%s' is not a valid date and time", std::string(text)));
}

std::int32_t ParseInteger(std::string_view text) {
  auto fail = [&]() -> Error {
    return Error(FormatMessage("'%s' is not a valid integer value", std::string(text)));
  };
  std::size_t pos = 0;
  // Only leading spaces are skipped. Tabs and trailing blanks fail the digit check.
  while (pos < text.size() && text[pos] == ' ')
    ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    negative = text[pos] == '-';
    ++pos;
  }
  // Empty text, blanks alone or a sign alone are rejected.
  if (pos == text.size())
    throw fail();
  std::int64_t value = 0;
  for (; pos < text.size(); ++pos) {
    if (!IsDigit(text[pos]))
      throw fail();
    value = value * 10 + (text[pos] - '0');
    // Allowing one more than the int32 maximum lets "-2147483648" pass before negation. It also
    // keeps a long digit string from overflowing the int64.
    if (value > static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1) {
      throw fail();
    }
  }
  if (negative)
    value = -value;
  // A positive 2147483648 gets past the loop's limit but is rejected here.
  if (value > std::numeric_limits<std::int32_t>::max() ||
      value < std::numeric_limits<std::int32_t>::min()) {
    throw fail();
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace pelvar::text
