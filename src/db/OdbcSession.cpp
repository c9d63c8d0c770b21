// ODBC provider: SQL Server through the FreeTDS driver on Linux and the
// system driver on Windows. Every text crosses the driver boundary as UTF-16
// (the wide-character calls), so no code page is involved.

#ifdef _WIN32
#include <windows.h>  // before the ODBC headers, which use its types
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/Odbc.h"
#include "db/Provider.h"
#include "db/Utf16.h"
#include "text/Error.h"

namespace pelvar::db {
namespace {

// Set as SQL_ATTR_LOGIN_TIMEOUT on the connection handle before the driver connect.
constexpr SQLULEN kLoginTimeoutSeconds = 15;
// The size of buffer_, which each SQLGetData call in FetchVariable fills at most once.
constexpr std::size_t kChunkBytes = 64 * 1024;

// ToWide, FromWide and the memcpy into std::u16string copy SQLWCHAR units straight as UTF-16 code
// units, which needs equal sizes.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the ODBC wide calls must use UTF-16");

std::vector<SQLWCHAR> ToWide(std::string_view utf8) {
  std::u16string utf16 = Utf8ToUtf16(utf8);
  std::vector<SQLWCHAR> out(utf16.begin(), utf16.end());
  // The terminating zero is not counted. Callers pass size() - 1 as the length in characters.
  out.push_back(0);
  return out;
}

std::string FromWide(const SQLWCHAR* data, std::size_t length) {
  std::u16string utf16(data, data + length);
  return Utf16ToUtf8(utf16);
}

// An ODBC handle that frees itself.
class Handle {
 public:
  Handle() = default;
  Handle(SQLSMALLINT type, SQLHANDLE handle) : type_(type), handle_(handle) {}
  ~Handle() {
    if (handle_ != SQL_NULL_HANDLE)
      SQLFreeHandle(type_, handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // The source is nulled so that only one destructor frees the handle.
  Handle(Handle&& other) noexcept : type_(other.type_), handle_(other.handle_) {
    other.handle_ = SQL_NULL_HANDLE;
  }
  Handle& operator=(Handle&& other) noexcept {
    // Swapping hands the old handle to other, which frees it when it goes. Assigning into a
    // default Handle frees nothing, since it holds SQL_NULL_HANDLE.
    std::swap(type_, other.type_);
    std::swap(handle_, other.handle_);
    return *this;
  }
  SQLHANDLE get() const { return handle_; }
  SQLSMALLINT type() const { return type_; }

 private:
  SQLSMALLINT type_ = 0;
  SQLHANDLE handle_ = SQL_NULL_HANDLE;
};

struct Diagnostic {
  std::string state;
  std::string message;
};

// The first diagnostic record of handle.
Diagnostic FirstDiagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  SQLWCHAR state[6] = {};
  SQLINTEGER native = 0;
  std::vector<SQLWCHAR> message(1024);
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetDiagRecW(type, handle, 1, state, &native, message.data(),
                                static_cast<SQLSMALLINT>(message.size()), &length);
  // SQL_SUCCESS_WITH_INFO with length at least the buffer size means the message was cut. length
  // is in characters, so the buffer grows to length + 1 for the zero and the record is read again.
  if (rc == SQL_SUCCESS_WITH_INFO && static_cast<std::size_t>(length) >= message.size()) {
    message.resize(static_cast<std::size_t>(length) + 1);
    rc = SQLGetDiagRecW(type, handle, 1, state, &native, message.data(),
                        static_cast<SQLSMALLINT>(message.size()), &length);
  }
  if (!SQL_SUCCEEDED(rc))
    return {"", "The ODBC driver reported a failure without a message."};
  // Clamped to the buffer, so a reported length longer than what was written cannot make FromWide
  // read past it.
  std::size_t used = std::min<std::size_t>(static_cast<std::size_t>(length), message.size() - 1);
  // An SQLSTATE is five characters; the sixth slot holds the zero.
  return {FromWide(state, 5), FromWide(message.data(), used)};
}

std::string TwoDigits(int value) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%02d", value);
  return buffer;
}

class OdbcSession final : public Session {
 public:
  // Each handle goes into a Handle right after allocation, so a later throw frees it. The order is
  // environment, ODBC 3 version, connection handle, login time-out, and then the driver connect.
  explicit OdbcSession(const ConnectionParameters& parameters) : buffer_(kChunkBytes) {
    SQLHANDLE environment = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &environment))) {
      throw Error("The ODBC driver manager could not be started.");
    }
    environment_ = Handle(SQL_HANDLE_ENV, environment);
    SQLSetEnvAttr(environment, SQL_ATTR_ODBC_VERSION,
                  reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(SQL_OV_ODBC3)), 0);

    SQLHANDLE connection = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, environment, &connection))) {
      throw Error(FirstDiagnostic(SQL_HANDLE_ENV, environment).message);
    }
    connection_ = Handle(SQL_HANDLE_DBC, connection);
    SQLSetConnectAttrW(connection, SQL_ATTR_LOGIN_TIMEOUT,
                       reinterpret_cast<SQLPOINTER>(kLoginTimeoutSeconds), 0);

    OdbcDriverKind driver = KindOfOdbcDriver(parameters);
    // Both FreeTDS and Microsoft's drivers count as SQL Server. That turns on the @@ROWCOUNT
    // suffix in Execute and the SET DATEFORMAT below.
    sqlServer_ = driver != OdbcDriverKind::kOther;
    if (!Connect(BuildOdbcConnectionString(parameters))) {
      Diagnostic refusal = FirstDiagnostic(SQL_HANDLE_DBC, connection);
      // FreeTDS connects without encryption; a server that requires it
      // ends the pre-login, which FreeTDS reports with this bare text alone
      // (an unreachable server and a refused login say more). Then the
      // server's own TLS has to do.
      if (driver != OdbcDriverKind::kFreeTds ||
          !refusal.message.ends_with("Unable to connect to data source")) {
        throw Error(refusal.message);
      }
      // The second attempt asks FreeTDS for encryption. If it fails, its own diagnostic is thrown
      // rather than the first one.
      if (!Connect(BuildOdbcConnectionString(parameters, true)))
        throw Error(FirstDiagnostic(SQL_HANDLE_DBC, connection).message);
    }
    // Set only once a connect succeeded, so the destructor disconnects only a connection that
    // exists.
    connected_ = true;
    datesAsText_ = OdbcDriverSendsDatesAsText(parameters);
    // The key pattern writes dates year first; the login's language must
    // not read them day first.
    if (sqlServer_) {
      try {
        Run("SET DATEFORMAT ymd");
      } catch (const Error&) {
        // A throwing constructor never runs ~OdbcSession, so the disconnect happens here before
        // the member handles free themselves.
        SQLDisconnect(connection_.get());
        throw;
      }
    }
  }

  ~OdbcSession() override {
    if (connected_)
      SQLDisconnect(connection_.get());
  }

  std::unique_ptr<ResultSet> Select(const std::string& statement) override {
    // Run gives an empty handle for SQL_NO_DATA, and then the result set comes back with no
    // columns and no rows.
    Handle statementHandle = Run(statement);
    SQLHSTMT stmt = statementHandle.get();
    auto out = std::make_unique<ResultSet>();
    if (!stmt)
      return out;

    // Row counts of statements in front of the SELECT come first.
    SQLSMALLINT count = 0;
    // Skips column-less results, such as an UPDATE's count before the SELECT, until one with
    // columns. Running out of results gives an empty set.
    for (;;) {
      Check(SQLNumResultCols(stmt, &count), statementHandle);
      if (count > 0)
        break;
      SQLRETURN rc = SQLMoreResults(stmt);
      if (rc == SQL_NO_DATA)
        return out;
      Check(rc, statementHandle);
    }

    std::vector<OdbcFetch> fetches;
    std::vector<int> textDates;
    // ODBC numbers columns from 1, while fetches, textDates and the result's columns are indexed
    // from 0.
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
      auto [column, fetch, mayBeDate] = Describe(statementHandle, i);
      out->columns.push_back(std::move(column));
      fetches.push_back(fetch);
      if (mayBeDate)
        textDates.push_back(i - 1);
    }

    for (;;) {
      SQLRETURN rc = SQLFetch(stmt);
      if (rc == SQL_NO_DATA)
        break;
      Check(rc, statementHandle);
      // Columns are read in ascending order within each row, the order in which SQLGetData can
      // read them.
      for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(count); ++i) {
        Fetch(statementHandle, i, fetches[i - 1], *out);
      }
      out->EndRow();
    }
    // The rewrite needs every row first, because a column converts only when all of its non-null
    // values parse.
    if (!textDates.empty())
      return WithDatesFromText(std::move(out), textDates);
    return out;
  }

  std::int64_t Execute(const std::string& statement) override {
    // On SQL Server the count comes from @@ROWCOUNT in the same batch: the
    // DONE counts are missing when NOCOUNT is on for the server or the
    // login, and FreeTDS reports the count of a trigger's first statement
    // in place of the count of the statement that fired it.
    Handle statementHandle = Run(sqlServer_ ? statement + "\nselect @@ROWCOUNT" : statement);
    SQLHSTMT stmt = statementHandle.get();
    if (!stmt)
      return 0;
    SQLLEN rows = -1;
    std::optional<std::int64_t> selected;
    // Later statements of a batch report their failures only when reached.
    for (;;) {
      SQLSMALLINT columns = 0;
      Check(SQLNumResultCols(stmt, &columns), statementHandle);
      // rows starts at -1, so only the first column-less result's count is kept and later ones are
      // skipped.
      if (columns == 0 && rows < 0) {
        Check(SQLRowCount(stmt, &rows), statementHandle);
      } else if (columns == 1 && sqlServer_) {
        // Reads every row, and the last non-null bigint wins. With the suffix, that is the
        // @@ROWCOUNT at the end of the batch.
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
          SQLBIGINT value = 0;
          SQLLEN indicator = 0;
          if (SQL_SUCCEEDED(SQLGetData(stmt, 1, SQL_C_SBIGINT, &value, sizeof value, &indicator)) &&
              indicator != SQL_NULL_DATA) {
            selected = value;
          }
        }
      }
      SQLRETURN rc = SQLMoreResults(stmt);
      if (rc == SQL_NO_DATA)
        break;
      Check(rc, statementHandle);
    }
    // The selected count beats the driver's row count. With neither, or a driver count of -1, the
    // result is 0.
    if (selected)
      return *selected;
    return rows < 0 ? 0 : static_cast<std::int64_t>(rows);
  }

  bool Lost() const override { return lost_; }

 private:
  bool Connect(const std::string& connectionString) {
    std::vector<SQLWCHAR> text = ToWide(connectionString);
    SQLSMALLINT outLength = 0;
    // With no window and SQL_DRIVER_NOPROMPT, the driver fails instead of asking for missing
    // values.
    SQLRETURN rc = SQLDriverConnectW(connection_.get(), nullptr, text.data(),
                                     static_cast<SQLSMALLINT>(text.size() - 1), nullptr, 0,
                                     &outLength, SQL_DRIVER_NOPROMPT);
    return SQL_SUCCEEDED(rc);
  }

  // Runs statement on a new statement handle. An empty handle means that
  // the statement succeeded and produced nothing (SQL_NO_DATA).
  Handle Run(const std::string& statement) {
    SQLHANDLE stmt = SQL_NULL_HANDLE;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection_.get(), &stmt))) {
      // When allocation fails there is no statement handle yet, so the diagnostic comes from the
      // connection.
      Fail(connection_);
    }
    // Wrapped before executing, so the handle is freed when Check throws.
    Handle handle(SQL_HANDLE_STMT, stmt);
    std::vector<SQLWCHAR> text = ToWide(statement);
    SQLRETURN rc = SQLExecDirectW(stmt, text.data(), static_cast<SQLINTEGER>(text.size() - 1));
    if (rc == SQL_NO_DATA)
      return Handle();
    Check(rc, handle);
    return handle;
  }

  void Check(SQLRETURN rc, const Handle& handle) {
    if (!SQL_SUCCEEDED(rc))
      Fail(handle);
  }

  [[noreturn]] void Fail(const Handle& handle) {
    Diagnostic diagnostic = FirstDiagnostic(handle.type(), handle.get());
    // SQLSTATE class 08 is a connection error. Any other failure still marks the session lost when
    // the driver reports the connection dead.
    if (diagnostic.state.starts_with("08")) {
      lost_ = true;
    } else {
      SQLUINTEGER dead = SQL_CD_FALSE;
      if (SQL_SUCCEEDED(
              SQLGetConnectAttrW(connection_.get(), SQL_ATTR_CONNECTION_DEAD, &dead, 0, nullptr)) &&
          dead == SQL_CD_TRUE) {
        lost_ = true;
      }
    }
    // Always throws. lost_ stays set for the owner to read through Lost().
    throw Error(diagnostic.message);
  }

  struct Described {
    Column column;
    OdbcFetch fetch;
    bool mayBeDate;  // text that may be a date, time or datetime2 (see WithDatesFromText)
  };

  Described Describe(const Handle& statement, SQLUSMALLINT index) {
    std::vector<SQLWCHAR> name(256);
    SQLSMALLINT nameLength = 0;
    SQLSMALLINT sqlType = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
    SQLSMALLINT nullable = 0;
    auto describe = [&] {
      return SQLDescribeColW(statement.get(), index, name.data(),
                             static_cast<SQLSMALLINT>(name.size()), &nameLength, &sqlType, &size,
                             &digits, &nullable);
    };
    Check(describe(), statement);
    // As in FirstDiagnostic, a name that did not fit is described again with room for its full
    // length and the zero.
    if (static_cast<std::size_t>(nameLength) >= name.size()) {
      name.resize(static_cast<std::size_t>(nameLength) + 1);
      Check(describe(), statement);
    }
    SQLWCHAR typeName[128] = {};
    SQLSMALLINT typeNameBytes = 0;
    // The result is not checked. On failure typeNameBytes stays 0 and the type name is empty,
    // which classifies by code alone.
    SQLColAttributeW(statement.get(), index, SQL_DESC_TYPE_NAME, typeName, sizeof typeName,
                     &typeNameBytes, nullptr);
    // The driver gives the type name's length in bytes. It is turned into characters and clamped
    // to the buffer less its zero.
    std::size_t typeNameLength = std::min<std::size_t>(
        static_cast<std::size_t>(typeNameBytes) / sizeof(SQLWCHAR), std::size(typeName) - 1);

    OdbcColumnType type = ClassifyOdbcColumn(sqlType, FromWide(typeName, typeNameLength));
    // A timestamp with more than three fraction digits (datetime2) takes the fine fetch; datetime
    // keeps milliseconds.
    if (type.fetch == OdbcFetch::kTimestamp && digits > 3)
      type.fetch = OdbcFetch::kTimestampFine;
    Column column;
    column.name = FromWide(name.data(), static_cast<std::size_t>(nameLength));
    column.kind = type.kind;
    column.form = type.form;
    // Down-level, date is nvarchar(10), time(n) nvarchar(8 to 16) and
    // datetime2(n) nvarchar(19 to 27).
    bool mayBeDate = datesAsText_ && type.fetch == OdbcFetch::kWideText &&
                     (sqlType == SQL_WVARCHAR || sqlType == SQL_VARCHAR) &&
                     (size == 8 || (size >= 10 && size <= 16) || (size >= 19 && size <= 27));
    // mayBeDate only marks a candidate. WithDatesFromText converts the column only after checking
    // its values.
    return {std::move(column), type.fetch, mayBeDate};
  }

  // A driver that hands dates and times over as text: a column whose every
  // value is such a text becomes the date, time or date-time column it
  // stands for, so that it reads as the native column would.
  static std::unique_ptr<ResultSet> WithDatesFromText(std::unique_ptr<ResultSet> result,
                                                      const std::vector<int>& candidates) {
    std::vector<std::optional<ValueForm>> forms(result->columns.size());
    bool any = false;
    for (int column : candidates) {
      std::optional<ValueForm> form;
      bool all = true;
      // Nulls are skipped. The loop stops at the first value that does not parse or whose form
      // differs from the earlier ones.
      for (int row = 0; row < result->RowCount() && all; ++row) {
        auto value = result->Value(row, column);
        if (!value)
          continue;
        auto read = ReadDateTimeText(*value);
        all = read && (!form || *form == read->form);
        if (read)
          form = read->form;
      }
      // A column of only nulls has no form and stays text, as does one that mixes dates and times.
      if (all && form) {
        forms[static_cast<std::size_t>(column)] = form;
        any = true;
      }
    }
    if (!any)
      return result;
    // A new result is built because converted values are rewritten into their stored text, and the
    // columns' forms change.
    auto out = std::make_unique<ResultSet>();
    out->columns = result->columns;
    for (std::size_t i = 0; i < forms.size(); ++i) {
      if (forms[i])
        out->columns[i].form = *forms[i];
    }
    for (int row = 0; row < result->RowCount(); ++row) {
      for (std::size_t i = 0; i < forms.size(); ++i) {
        auto value = result->Value(row, static_cast<int>(i));
        if (!value) {
          out->AppendNull();
        } else if (forms[i]) {
          // Every non-null value of a converted column parsed during the check, so the optional
          // holds a value here.
          out->Append(ReadDateTimeText(*value)->stored);
        } else {
          out->Append(*value);
        }
      }
      out->EndRow();
    }
    return out;
  }

  // Reads a value of any length in chunks. terminator is the size of the
  // terminating zero the driver puts after each chunk.
  bool FetchVariable(const Handle& statement, SQLUSMALLINT index, SQLSMALLINT cType,
                     std::size_t terminator, std::string& out) {
    out.clear();
    for (;;) {
      SQLLEN indicator = 0;
      SQLRETURN rc = SQLGetData(statement.get(), index, cType, buffer_.data(),
                                static_cast<SQLLEN>(buffer_.size()), &indicator);
      // SQL_NO_DATA after a cut chunk means the value has been read to its end.
      if (rc == SQL_NO_DATA)
        return true;
      Check(rc, statement);
      // A null is known from the first call, before anything has been appended.
      if (indicator == SQL_NULL_DATA)
        return false;
      // The last terminator bytes of each chunk hold the driver's zero; the rest is data.
      std::size_t room = buffer_.size() - terminator;
      std::size_t got = room;
      // With an unknown total or more than room left, the chunk is full. Otherwise indicator is
      // the final piece. A 100000-byte binary value gives 65536 bytes, then 34464.
      if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) <= room) {
        got = static_cast<std::size_t>(indicator);
      }
      out.append(buffer_.data(), got);
      // SQL_SUCCESS_WITH_INFO means the data was cut, so the loop asks for the next chunk.
      if (rc == SQL_SUCCESS)
        return true;
    }
  }

  template <typename Value>
  bool FetchFixed(const Handle& statement, SQLUSMALLINT index, SQLSMALLINT cType, Value& value) {
    SQLLEN indicator = 0;
    Check(SQLGetData(statement.get(), index, cType, &value, sizeof value, &indicator), statement);
    return indicator != SQL_NULL_DATA;
  }

  void Fetch(const Handle& statement, SQLUSMALLINT index, OdbcFetch fetch, ResultSet& out) {
    switch (fetch) {
      case OdbcFetch::kChar:
        if (!FetchVariable(statement, index, SQL_C_CHAR, 1, value_))
          return out.AppendNull();
        return out.Append(value_);
      case OdbcFetch::kBinary:
        if (!FetchVariable(statement, index, SQL_C_BINARY, 0, value_))
          return out.AppendNull();
        return out.Append(value_);
      case OdbcFetch::kWideText: {
        if (!FetchVariable(statement, index, SQL_C_WCHAR, sizeof(SQLWCHAR), value_)) {
          return out.AppendNull();
        }
        // value_ holds raw UTF-16 bytes, which are copied into a u16string before the conversion
        // to UTF-8.
        std::u16string utf16(value_.size() / sizeof(char16_t), u'\0');
        std::memcpy(utf16.data(), value_.data(), utf16.size() * sizeof(char16_t));
        return out.Append(Utf16ToUtf8(utf16));
      }
      case OdbcFetch::kDouble: {
        double value = 0;
        if (!FetchFixed(statement, index, SQL_C_DOUBLE, value))
          return out.AppendNull();
        char text[64];
        // to_chars without a format gives the shortest text that reads back as the same double.
        auto result = std::to_chars(text, text + sizeof text, value);
        return out.Append(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
      }
      case OdbcFetch::kBit: {
        unsigned char value = 0;
        if (!FetchFixed(statement, index, SQL_C_BIT, value))
          return out.AppendNull();
        // Stored as "1" or "0".
        return out.Append(value ? "1" : "0");
      }
      case OdbcFetch::kDate: {
        SQL_DATE_STRUCT value{};
        if (!FetchFixed(statement, index, SQL_C_TYPE_DATE, value))
          return out.AppendNull();
        return out.Append(DateText(value.year, value.month, value.day));
      }
      case OdbcFetch::kTime: {
        SQL_TIME_STRUCT value{};
        if (!FetchFixed(statement, index, SQL_C_TYPE_TIME, value))
          return out.AppendNull();
        // Hours without a leading zero, matching ReadDateTimeText's time text, for example
        // 9:05:03.
        return out.Append(std::to_string(value.hour) + ":" + TwoDigits(value.minute) + ":" +
                          TwoDigits(value.second));
      }
      case OdbcFetch::kTimestamp: {
        SQL_TIMESTAMP_STRUCT value{};
        if (!FetchFixed(statement, index, SQL_C_TYPE_TIMESTAMP, value))
          return out.AppendNull();
        // The fraction is in nanoseconds. SQL Server's datetime counts in
        // 1/300 s, so .047 arrives as 46666667 ns: round to the millisecond
        // the server itself shows.
        SQLUINTEGER millisecond = std::min<SQLUINTEGER>((value.fraction + 500000) / 1000000, 999);
        char text[64];
        std::snprintf(text, sizeof text, "%s %02d:%02d:%02d.%03u",
                      DateText(value.year, value.month, value.day).c_str(), value.hour,
                      value.minute, value.second, static_cast<unsigned>(millisecond));
        return out.Append(text);
      }
      case OdbcFetch::kTimestampFine: {
        SQL_TIMESTAMP_STRUCT value{};
        if (!FetchFixed(statement, index, SQL_C_TYPE_TIMESTAMP, value))
          return out.AppendNull();
        // Nanoseconds as they are, without the zeros past the stored digits.
        char text[64];
        int length =
            std::snprintf(text, sizeof text, "%s %02d:%02d:%02d.%09u",
                          DateText(value.year, value.month, value.day).c_str(), value.hour,
                          value.minute, value.second, static_cast<unsigned>(value.fraction));
        std::string_view shown(text, static_cast<std::size_t>(length));
        // Trims trailing zeros but keeps the 23 characters through the milliseconds. A fraction of
        // 123400000 shows as .1234, and 0 shows as .000.
        while (shown.size() > 23 && shown.back() == '0')
          shown.remove_suffix(1);
        return out.Append(shown);
      }
    }
  }

  static std::string DateText(int year, int month, int day) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
  }

  Handle environment_;
  Handle connection_;
  bool connected_ = false;
  bool sqlServer_ = false;
  bool datesAsText_ = false;
  bool lost_ = false;
  // Both are kept across calls: buffer_ receives each chunk and value_ collects one value's bytes,
  // cleared at each FetchVariable.
  std::vector<char> buffer_;
  std::string value_;
};

}  // namespace

// Connects in the constructor, so a connection that cannot be made throws Error here and no
// session is returned.
std::unique_ptr<Session> OpenOdbcSession(const ConnectionParameters& parameters) {
  return std::make_unique<OdbcSession>(parameters);
}

}  // namespace pelvar::db
