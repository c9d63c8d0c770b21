/*
 * Holds the ODBC provider's logic that needs no server. It names and classifies the driver by
 * substrings of its name, quotes values, and assembles the SQLDriverConnect string. It also parses
 * dates that some drivers hand over as text, and maps SQL type codes to column kinds and fetch
 * methods. The driver lookups and BuildOdbcConnectionString each turn an empty odbcDriver into
 * DefaultOdbcDriver the same way, so they agree on which driver is meant.
 */
#include "db/Odbc.h"

#ifdef _WIN32
#include <windows.h>  // before the ODBC headers, which use its types
#endif
#include <sql.h>
#include <sqlext.h>

#include "text/Error.h"
#include "text/Strings.h"

namespace pelvar::db {
namespace {

// SQL Server's own codes, from its driver's header.
constexpr int kSqlServerTime2 = -154;
constexpr int kSqlServerTimestampOffset = -155;

// Both sides are upper-cased for ASCII only before the search, so "libtdsodbc.so" matches
// "tdsodbc" and "odbc driver 17 for sql server" matches "SQL Server".
bool Contains(std::string_view haystack, std::string_view needle) {
  std::string upperHaystack = text::UpperAscii(haystack);
  return upperHaystack.find(text::UpperAscii(needle)) != std::string::npos;
}

}  // namespace

std::string QuoteOdbcValue(std::string_view value) {
  std::string out = "{";
  for (char c : value) {
    out.push_back(c);
    // Only the closing brace is doubled, so it stays inside the value: a}b becomes {a}}b}, while
    // an opening brace passes single.
    if (c == '}')
      out.push_back('}');
  }
  out.push_back('}');
  return out;
}

std::string QuoteFreeTdsValue(std::string_view what, std::string_view value) {
  // Because FreeTDS stops at the first "};" and does not undo doubled braces, no quoting can carry
  // such a value. It is refused with a message naming what.
  if (value.find("};") != std::string_view::npos) {
    throw Error("The " + std::string(what) +
                " contains \"};\", which cannot be passed to the FreeTDS driver; change it.");
  }
  return "{" + std::string(value) + "}";
}

std::string DefaultOdbcDriver() {
#ifdef _WIN32
  return "SQL Server";
#else
  return "FreeTDS";
#endif
}

std::string OdbcDriverName(const ConnectionParameters& parameters) {
  return parameters.odbcDriver.empty() ? DefaultOdbcDriver() : parameters.odbcDriver;
}

OdbcDriverKind KindOfOdbcDriver(const ConnectionParameters& parameters) {
  std::string driver = parameters.odbcDriver.empty() ? DefaultOdbcDriver() : parameters.odbcDriver;
  // FreeTDS is checked first, so a FreeTDS driver whose name also contains "SQL Server" still
  // counts as FreeTDS.
  if (Contains(driver, "FreeTDS") || Contains(driver, "tdsodbc"))
    return OdbcDriverKind::kFreeTds;
  return Contains(driver, "SQL Server") ? OdbcDriverKind::kMicrosoft : OdbcDriverKind::kOther;
}

bool OdbcDriverSendsDatesAsText(const ConnectionParameters& parameters) {
  std::string driver = parameters.odbcDriver.empty() ? DefaultOdbcDriver() : parameters.odbcDriver;
  switch (KindOfOdbcDriver(parameters)) {
    case OdbcDriverKind::kMicrosoft:
      // Only the exact name "SQL Server" (any case) sends text. Names like "ODBC Driver 17 for SQL
      // Server" are kMicrosoft but return false.
      return text::EqualsNoCase(driver, "SQL Server");
    case OdbcDriverKind::kFreeTds:
      // A plain string comparison: "7.1" and "7.2" are below "7.3". An empty level means the 7.4
      // default, which sends native dates.
      return !parameters.tdsVersion.empty() && parameters.tdsVersion < "7.3";
    case OdbcDriverKind::kOther:
      break;
  }
  return false;
}

std::optional<DateTimeFromText> ReadDateTimeText(std::string_view text) {
  auto digits = [&](std::size_t at, std::size_t count) {
    if (at + count > text.size())
      return false;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9')
        return false;
    }
    return true;
  };
  auto isDate = [&](std::size_t at) {
    // Each check tests the length first, so the separator characters it indexes are always inside
    // text.
    return text.size() >= at + 10 && digits(at, 4) && text[at + 4] == '-' && digits(at + 5, 2) &&
           text[at + 7] == '-' && digits(at + 8, 2);
  };
  auto isTime = [&](std::size_t at) {
    return text.size() >= at + 8 && digits(at, 2) && text[at + 2] == ':' && digits(at + 3, 2) &&
           text[at + 5] == ':' && digits(at + 6, 2);
  };
  // The fraction after at: nothing, or "." or ":" and one to seven digits.
  auto fraction = [&](std::size_t at) -> std::optional<std::string_view> {
    if (at == text.size())
      return std::string_view();
    // Allows two to eight characters from at, which is the separator plus one to seven digits, and
    // all of those must be digits.
    if ((text[at] != '.' && text[at] != ':') || text.size() - at < 2 || text.size() - at > 8 ||
        !digits(at + 1, text.size() - at - 1)) {
      return std::nullopt;
    }
    return text.substr(at + 1);
  };
  if (text.size() == 10 && isDate(0))
    return DateTimeFromText{ValueForm::kDate, std::string(text)};
  // A fraction is accepted but dropped. For example, "09:05:03.123" becomes "9:05:03".
  if (isTime(0) && fraction(8)) {
    // As a native time column: hours without a leading zero, no fraction.
    int hour = (text[0] - '0') * 10 + (text[1] - '0');
    return DateTimeFromText{ValueForm::kTime,
                            std::to_string(hour) + std::string(text.substr(2, 6))};
  }
  if (text.size() >= 19 && isDate(0) && text[10] == ' ' && isTime(11)) {
    if (auto digitsAfter = fraction(19)) {
      // As the native fetch: nanoseconds, without the zeros past the
      // millisecond.
      std::string nanoseconds(*digitsAfter);
      // Pads to nine digits, then trims trailing zeros down to no fewer than three. "0456789" pads
      // to "045678900" and trims to "0456789"; "5" becomes "500".
      nanoseconds.resize(9, '0');
      while (nanoseconds.size() > 3 && nanoseconds.back() == '0')
        nanoseconds.pop_back();
      return DateTimeFromText{ValueForm::kDateTime,
                              std::string(text.substr(0, 19)) + "." + nanoseconds};
    }
  }
  return std::nullopt;
}

std::string BuildOdbcConnectionString(const ConnectionParameters& parameters, bool encrypted) {
  std::string driver = parameters.odbcDriver.empty() ? DefaultOdbcDriver() : parameters.odbcDriver;
  bool freeTds = KindOfOdbcDriver(parameters) == OdbcDriverKind::kFreeTds;
  bool microsoft = KindOfOdbcDriver(parameters) == OdbcDriverKind::kMicrosoft;
  const std::string& server = parameters.server;
  // A backslash names an instance and a comma already carries a port. In both cases the server
  // text is passed unchanged and no port is added.
  bool portInServer =
      server.find('\\') != std::string::npos || server.find(',') != std::string::npos;
  bool addPort = parameters.port > 0 && !portInServer;

  auto quote = [freeTds](std::string_view what, std::string_view value) {
    return freeTds ? QuoteFreeTdsValue(what, value) : QuoteOdbcValue(value);
  };

  std::string out = "DRIVER=" + QuoteOdbcValue(driver) + ";";
  // Microsoft's drivers take the port inside SERVER. Server db1 with port 1433 gives
  // SERVER={db1,1433};.
  if (microsoft && addPort) {
    out += "SERVER=" + QuoteOdbcValue(server + "," + std::to_string(parameters.port)) + ";";
  } else {
    out += "SERVER=" + quote("server name", server) + ";";
    if (addPort)
      out += "PORT=" + std::to_string(parameters.port) + ";";
  }
  out += "DATABASE=" + quote("database name", parameters.database) + ";";
  out += "UID=" + quote("user name", parameters.userName) + ";";
  out += "PWD=" + quote("password", parameters.password) + ";";
  if (freeTds) {
    // No encryption: with FreeTDS's default ("request") a server that does
    // not force encryption still wraps the login in TLS, and SQL Server
    // 2008 (R2) offers only TLS 1.0, which today's TLS libraries refuse.
    std::string version = parameters.tdsVersion.empty() ? "7.4" : parameters.tdsVersion;
    // encrypted reaches only FreeTDS; other drivers get no encryption keyword.
    out += "TDS_Version=" + version + (encrypted ? ";Encryption=require;" : ";Encryption=off;");
  }
  return out;
}

OdbcColumnType ClassifyOdbcColumn(int sqlType, std::string_view typeName) {
  switch (sqlType) {
    case SQL_INTEGER:
      // Only SQL_INTEGER is of integer kind. Tinyint, smallint and bigint keep the integer text
      // form but are FieldKind::kOther.
      return {FieldKind::kInteger, ValueForm::kInteger, OdbcFetch::kChar};
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_BIGINT:
      return {FieldKind::kOther, ValueForm::kInteger, OdbcFetch::kChar};
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return {FieldKind::kFloat, ValueForm::kFloat, OdbcFetch::kDouble};
    case SQL_DECIMAL:
    case SQL_NUMERIC:
      // money and smallmoney share the decimal codes, so only the driver's type name tells them
      // apart. They keep the float form but another kind.
      if (text::EqualsNoCase(typeName, "money") || text::EqualsNoCase(typeName, "smallmoney")) {
        return {FieldKind::kOther, ValueForm::kFloat, OdbcFetch::kChar};
      }
      return {FieldKind::kFloat, ValueForm::kFloat, OdbcFetch::kChar};
    case SQL_BIT:
      return {FieldKind::kOther, ValueForm::kBoolean, OdbcFetch::kBit};
    case SQL_TYPE_DATE:
    case SQL_DATE:
      return {FieldKind::kOther, ValueForm::kDate, OdbcFetch::kDate};
    case SQL_TYPE_TIME:
    case SQL_TIME:
    // SQL Server's own negative code for time is absent from the standard headers, so it is listed
    // by value.
    case kSqlServerTime2:
      return {FieldKind::kOther, ValueForm::kTime, OdbcFetch::kTime};
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
      return {FieldKind::kOther, ValueForm::kDateTime, OdbcFetch::kTimestamp};
    case SQL_BINARY:
    case SQL_VARBINARY:
    case SQL_LONGVARBINARY:
      return {FieldKind::kOther, ValueForm::kBytes, OdbcFetch::kBinary};
    // datetimeoffset, every character type and any unknown code are fetched as wide text.
    case kSqlServerTimestampOffset:  // the driver's own text, with the offset
    default:
      return {FieldKind::kOther, ValueForm::kUtf8Text, OdbcFetch::kWideText};
  }
}

}  // namespace pelvar::db
