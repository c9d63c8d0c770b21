/*
 * Checks the text helpers against literal expected bytes: GBK conversion and validity, stamps,
 * keys, float texts and parsing in regional forms, integer parsing, and string trimming, escaping
 * and control-character handling. Parse failures are checked as Error exceptions, some by their
 * full message. Where the system's GBK table decides the outcome, the expectations split on
 * _WIN32.
 */
#include <gtest/gtest.h>

#include "text/Error.h"
#include "text/Gbk.h"
#include "text/Regional.h"
#include "text/Strings.h"

namespace pelvar::text {
namespace {

TEST(Gbk, RoundTripsChineseAndKeepsTheRestAroundBadBytes) {
  // 誠 is D5 5C in GBK: its trail byte is a backslash.
  EXPECT_EQ(Utf8ToGbk("誠"), "\xD5\x5C");
  // Decoding must take 5C as the trail of the pair, not as a separate backslash, or the round trip
  // breaks.
  EXPECT_EQ(GbkToUtf8("\xD5\x5C"), "誠");
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk("上传成功！abc")), "上传成功！abc");
  EXPECT_EQ(Utf8ToGbk("启动上传").size(), 8u);

  // An invalid lead/trail pair and a truncated lead byte at the end.
  EXPECT_EQ(GbkToUtf8("a\xFF"
                      "b"),
            "a\xEF\xBF\xBD"
            "b");
  // A lead byte with no trail at the end becomes one replacement character (EF BF BD is U+FFFD in
  // UTF-8), and IsValidGbk rejects the same input.
  EXPECT_EQ(GbkToUtf8("ab\xD5"), "ab\xEF\xBF\xBD");
  EXPECT_FALSE(IsValidGbk("ab\xD5"));
  EXPECT_TRUE(IsValidGbk("\xD5\x5C"));
  // Characters GBK cannot hold, and broken UTF-8, become "?" and the rest stays.
  EXPECT_EQ(Utf8ToGbk("x\xF0\x9F\x98\x80y"), "x?y");
  EXPECT_EQ(Utf8ToGbk("x\xC3y"), "x?y");
  // The input is built with an explicit length of 3, so the embedded NUL must pass through as data
  // rather than end the text.
  EXPECT_EQ(GbkToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

// Tries every lead from 0x81 to 0xFE with every trail from 0x40 to 0xFE, counts the pairs
// IsValidGbk accepts and requires each to survive GBK to UTF-8 and back; ASSERT stops at the first
// failure and prints both bytes.
TEST(Gbk, EveryDoubleByteCharacterRoundTrips) {
  int characters = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
      if (!IsValidGbk(pair))
        continue;
      ++characters;
      ASSERT_EQ(Utf8ToGbk(GbkToUtf8(pair)), pair) << lead << " " << trail;
    }
  }
  // The table is the system's own. Windows maps 2,149 codes more than glibc,
  // every one to a private-use character; where both map a code they agree.
#ifdef _WIN32
  EXPECT_EQ(characters, 21791 + 2149);
  EXPECT_EQ(GbkToUtf8("\xA1\x40"), "\uE4C6");
  EXPECT_EQ(Utf8ToGbk("\uE4C6"), "\xA1\x40");
#else
  EXPECT_EQ(characters, 21791);
  // Here A1 40 is no character: the lead becomes U+FFFD and 0x40 is kept as its own '@', and
  // U+E4C6 has no GBK form, so it becomes '?'.
  EXPECT_EQ(GbkToUtf8("\xA1\x40"), "\uFFFD@");
  EXPECT_EQ(Utf8ToGbk("\uE4C6"), "?");
#endif
  EXPECT_EQ(GbkToUtf8("\x80"), "€");  // code page 936's one single-byte extra
  EXPECT_EQ(Utf8ToGbk("€"), "\x80");
  EXPECT_FALSE(IsValidGbk("\xFF"));
}

TEST(Regional, TimeStampsAndDateTimeTexts) {
  DateTime t{2011, 5, 2, 8, 31, 15, 0};
  // Hours carry no leading zero while minutes and seconds do, and a stamp at exact midnight drops
  // its time part.
  EXPECT_EQ(TimeStamp(t), "2011-5-2 8:31:15");
  DateTime midnight{2011, 5, 2, 0, 0, 0, 0};
  EXPECT_EQ(TimeStamp(midnight), "2011-5-2");
  // One millisecond past midnight makes TimeStamp keep the time, yet DateTimeText still prints the
  // date alone, so the two decide on the time part differently.
  DateTime justAfter{2011, 5, 2, 0, 0, 0, 1};
  EXPECT_EQ(TimeStamp(justAfter), "2011-5-2 0:00:00");
  EXPECT_EQ(DateTimeText(justAfter), "2011-5-2");
  EXPECT_EQ(TimeStamp({2011, 5, 2, 0, 0, 1, 0}), "2011-5-2 0:00:01");
  // KeyDateTime pads every field and puts a colon before the milliseconds, so 45 ms is written
  // 045.
  EXPECT_EQ(KeyDateTime({2011, 5, 2, 14, 7, 9, 45}), "2011-05-02 14:07:09:045");
  EXPECT_EQ(KeyDateTime(DateTime{}), "1899-12-30 00:00:00:000");
}

TEST(Regional, FloatTextsAtTheirBoundaries) {
  EXPECT_EQ(FloatText(12.5), "12.5");
  EXPECT_EQ(FloatText(12.50), "12.5");
  EXPECT_EQ(FloatText(100), "100");
  EXPECT_EQ(FloatText(-3.25), "-3.25");
  // At most 15 significant digits are printed and trailing zeros dropped, which is why 0.1 + 0.2
  // gives 0.3 and 123456789012345678 becomes 1.23456789012346E17.
  EXPECT_EQ(FloatText(0.1 + 0.2), "0.3");
  EXPECT_EQ(FloatText(1e14), "100000000000000");
  // From 1e15 up, and below 0.0001, the text switches to an E exponent with no plus sign or
  // leading zeros.
  EXPECT_EQ(FloatText(1e15), "1E15");
  EXPECT_EQ(FloatText(123456789012345678.0), "1.23456789012346E17");
  EXPECT_EQ(FloatText(0.0001), "0.0001");
  EXPECT_EQ(FloatText(0.00001), "1E-5");
  EXPECT_EQ(FloatText(-1.5e-7), "-1.5E-7");
  EXPECT_EQ(FloatText(-0.0), "0");
}

TEST(Regional, ParsesRegionalDateTimesAndRejectsGarbage) {
  EXPECT_EQ(ParseDateTime("2011-5-2 8:31:15"), (DateTime{2011, 5, 2, 8, 31, 15, 0}));
  EXPECT_EQ(ParseDateTime("2011-05-02 08:31:15"), (DateTime{2011, 5, 2, 8, 31, 15, 0}));
  EXPECT_EQ(ParseDateTime("2011-5-2"), (DateTime{2011, 5, 2, 0, 0, 0, 0}));
  EXPECT_EQ(ParseDateTime(" 2011-5-2 8:31 "), (DateTime{2011, 5, 2, 8, 31, 0, 0}));
  EXPECT_EQ(ParseDateTime("2011-5-2 8:31:15.250"), (DateTime{2011, 5, 2, 8, 31, 15, 250}));
  // Month 13, 30 February and hour 24 are out of range, and trailing text or the slash separator
  // is rejected; ADD_FAILURE marks any text that parses.
  for (const char* bad : {"", "garbage", "2011-13-2 8:00:00", "2011-2-30", "2011-5-2 24:00:00",
                          "2011-5-2 8:31:15 x", "2011-5-2x", "2011/5/2"}) {
    try {
      ParseDateTime(bad);
      ADD_FAILURE() << bad;
    } catch (const Error& e) {
      EXPECT_EQ(std::string(e.what()), "'" + std::string(bad) + "' is not a valid date and time");
    }
  }
}

// Other machines' forms: what is written is read back, and the yyyy-M-d
// form of the Linux build is understood everywhere.
TEST(Regional, OtherMachinesFormsWriteAndReadBack) {
  auto forms = [](const char* date, const char* time, const char* decimal, const char* separator) {
    RegionalForms out;
    out.shortDate = date;
    out.longTime = time;
    out.decimalSeparator = decimal;
    out.timeSeparator = separator;
    out.amDesignator = "上午";
    out.pmDesignator = "下午";
    return out;
  };
  struct Case {
    RegionalForms forms;
    const char* stamp;
    const char* key;
    const char* number;
  };
  // The key keeps its yyyy-MM-dd date in every form but takes the form's time separator, also
  // before the milliseconds, and -3.25 takes the form's decimal separator.
  const Case cases[] = {
      {forms("yyyy/M/d", "H:mm:ss", ".", ":"), "2011/5/2 14:07:09", "2011-05-02 14:07:09:045",
       "-3.25"},
      {forms("yyyy-MM-dd", "HH:mm:ss", ".", ":"), "2011-05-02 14:07:09", "2011-05-02 14:07:09:045",
       "-3.25"},
      {forms("dd.MM.yy", "HH.mm.ss", ",", "."), "02.05.11 14.07.09", "2011-05-02 14.07.09.045",
       "-3,25"},
      {forms("M/d/yyyy", "h:mm:ss tt", ".", ":"), "5/2/2011 2:07:09 下午",
       "2011-05-02 14:07:09:045", "-3.25"},
      {forms("yyyy'年'M'月'd'日'", "tt h:mm:ss", ".", ":"), "2011年5月2日 下午 2:07:09",
       "2011-05-02 14:07:09:045", "-3.25"},
  };
  const DateTime t{2011, 5, 2, 14, 7, 9, 45};
  const DateTime seconds{2011, 5, 2, 14, 7, 9, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.forms.shortDate + " " + c.forms.longTime);
    EXPECT_EQ(TimeStamp(t, c.forms), c.stamp);
    EXPECT_EQ(KeyDateTime(t, c.forms), c.key);
    EXPECT_EQ(FloatText(-3.25, c.forms), c.number);
    // The stamp has no milliseconds, so it reads back as seconds, not t.
    EXPECT_EQ(ParseDateTime(c.stamp, c.forms), seconds);
    EXPECT_EQ(ParseDateTime("2011-5-2 14:07:09", c.forms), seconds);
    EXPECT_EQ(ParseDateTime(ShortDate(t, c.forms), c.forms), (DateTime{2011, 5, 2, 0, 0, 0, 0}));
  }
  // In the 12-hour form hour 0 is shown as 12 with the AM designator and parses back to hour 0.
  EXPECT_EQ(TimeStamp({2011, 5, 2, 0, 7, 9, 0}, cases[3].forms), "5/2/2011 12:07:09 上午");
  EXPECT_EQ(ParseDateTime("5/2/2011 12:07:09 上午", cases[3].forms),
            (DateTime{2011, 5, 2, 0, 7, 9, 0}));
  // The first case's H:mm:ss form has no designator, so a PM after hour 13 is trailing text.
  EXPECT_THROW(ParseDateTime("2011/5/2 13:07:09 下午", cases[0].forms), Error);
}

TEST(Regional, ParsesIntegers) {
  // The accepted range is 32-bit signed: 2147483648 throws; leading blanks are skipped but a
  // trailing blank is rejected.
  EXPECT_EQ(ParseInteger("100"), 100);
  EXPECT_EQ(ParseInteger("  -42"), -42);
  EXPECT_EQ(ParseInteger("2147483647"), 2147483647);
  EXPECT_EQ(ParseInteger("-2147483648"), -2147483648LL);
  for (const char* bad : {"", "12a", "2147483648", "1 ", "-", "9999999999999"}) {
    EXPECT_THROW(ParseInteger(bad), Error) << bad;
  }
  try {
    ParseInteger("6O");
  } catch (const Error& e) {
    EXPECT_STREQ(e.what(), "'6O' is not a valid integer value");
  }
}

TEST(Strings, TrimCaseAndEscaping) {
  // Other control bytes such as 0x01 are trimmed as well as blanks, tabs and line breaks.
  EXPECT_EQ(Trim(" \t\r\n a b \x01\n"), "a b");
  EXPECT_EQ(Trim("   "), "");
  EXPECT_TRUE(StartsWithNoCase("zqjcjgerror x", "ZQJCJGERROR "));
  EXPECT_FALSE(StartsWithNoCase("ZQJCJGERROR", "ZQJCJGERROR "));
  EXPECT_EQ(UpperAscii("ab誠z1"), "AB誠Z1");
  // Both dialects double the quote; only MySQL also doubles the backslash.
  EXPECT_EQ(EscapeSqlLiteral("it's a\\b", SqlDialect::kMySql), "it''s a\\\\b");
  EXPECT_EQ(EscapeSqlLiteral("it's a\\b", SqlDialect::kSqlServer), "it''s a\\b");
  EXPECT_EQ(FormatMessage("Failed to get data for '%s'", "ScanTime"),
            "Failed to get data for 'ScanTime'");
}

// Relay texts on their way to a journal line, a JSON document or a terminal.
TEST(Strings, ControlCharactersAndBrokenUtf8) {
  struct Case {
    std::string in, blanked, valid, escaped;
  };
  const Case cases[] = {
      {"R1\r\n2030-1-1 12:00:00 同步！", "R1  2030-1-1 12:00:00 同步！",
       "R1\r\n2030-1-1 12:00:00 同步！", "R1\\r\\n2030-1-1 12:00:00 同步！"},
      {"a\tb\x1B[2Jc\x7F", "a b [2Jc ", "a\tb\x1B[2Jc\x7F", "a\\tb\\x1B[2Jc\\x7F"},
      {std::string("n\0l", 3), "n l", std::string("n\0l", 3), "n\\x00l"},
      // C1 controls are characters of their own in UTF-8 (U+009B is CSI).
      {"x\u009B1m\u00A0", "x\u009B1m\u00A0", "x\u009B1m\u00A0", "x\\u009B1m\u00A0"},
      // Bytes of no UTF-8 sequence: stray, overlong, surrogate, truncated.
      {"\xFF\xC0\xAF\xED\xA0\x80z\xE5\xBC", "\xFF\xC0\xAF\xED\xA0\x80z\xE5\xBC",
       "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDz\uFFFD\uFFFD", "\xFF\xC0\xAF\xED\xA0\x80z\xE5\xBC"},
      {"𝄞 ok", "𝄞 ok", "𝄞 ok", "𝄞 ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(BlankControlCharacters(c.in), c.blanked);
    EXPECT_EQ(ValidUtf8(c.in), c.valid);
    EXPECT_EQ(EscapeControlCharacters(c.in), c.escaped);
  }
}

}  // namespace
}  // namespace pelvar::text
