#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/DateTime.h"

namespace pelvar::text {

// The regional forms dates, times and numbers are written and read in.
// Pictures use Windows' letters: d dd (day), M MM (month), y yy yyyy
// (year), H HH (hour of 24), h hh (hour of 12), m mm (minute), s ss
// (second), t tt (first letter or whole AM/PM designator), text between
// single quotes ('' is one quote) and any other character as it is.
// The defaults are the forms of the Linux build.
struct RegionalForms {
  std::string shortDate = "yyyy-M-d";
  std::string longTime = "H:mm:ss";
  std::string decimalSeparator = ".";
  std::string timeSeparator = ":";
  std::string amDesignator = "AM";
  std::string pmDesignator = "PM";
};

// The machine's forms, read once per process: the defaults on Linux, the
// user's own regional settings on Windows (a value the system does not give
// keeps its default).
const RegionalForms& MachineForms();

// value drawn with picture.
std::string FormatPicture(std::string_view picture, const DateTime& value,
                          const RegionalForms& forms);

// "2011-5-2" on Linux
std::string ShortDate(const DateTime& value, const RegionalForms& forms = MachineForms());
// "8:31:15" on Linux
std::string LongTime(const DateTime& value, const RegionalForms& forms = MachineForms());

// The time stamp of log and journal lines: short date, a blank, long time;
// the date alone when the value is exactly midnight (milliseconds included).
std::string TimeStamp(const DateTime& value, const RegionalForms& forms = MachineForms());

// Text form of a date-and-time column: as TimeStamp, but the date alone
// whenever hours, minutes and seconds are zero (milliseconds not looked at).
std::string DateTimeText(const DateTime& value, const RegionalForms& forms = MachineForms());

// The key pattern "yyyy-MM-dd hh:mm:ss:zzz" (2011-05-02 14:07:09:045), its
// colons the regional time separator.
std::string KeyDateTime(const DateTime& value, const RegionalForms& forms = MachineForms());

// Text form of a floating-point value: shortest general form with at most
// 15 significant digits, no trailing zeros, the regional decimal separator;
// exponent form ("1E15", "1E-5", "1.5E-7") outside 0.0001 <= |value| < 1E15.
std::string FloatText(double value, const RegionalForms& forms = MachineForms());

// Puts the regional decimal separator in place of the point of a number
// written in C notation.
void UseDecimalSeparator(std::string& number, const RegionalForms& forms = MachineForms());

// Reads a date and time as the server sends it: a short date in the
// regional form or as yyyy-M-d, optionally followed by blanks and a time
// (hours, minutes, optional seconds and milliseconds, with or without
// leading zeros, the regional time separator or ":", an optional AM/PM
// designator before or after). Surrounding blanks are allowed. Throws Error
// "'%s' is not a valid date and time" otherwise.
DateTime ParseDateTime(std::string_view text, const RegionalForms& forms = MachineForms());

// Reads a whole decimal number (optional sign, leading blanks allowed) that
// fits in 32 bits. Throws Error "'%s' is not a valid integer value".
std::int32_t ParseInteger(std::string_view text);

}  // namespace pelvar::text
