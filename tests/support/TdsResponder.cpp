/*
 * Fakes a SQL Server endpoint that speaks TDS over loopback, so database code can be tested
 * against scripted answers. Tests build TdsReply token streams with Columns, Row, Done, Error and
 * Failure; each call encodes its tokens twice, once in the current layout and once in the
 * down-level layout used for logins below TDS version 0x73000000, and Stream picks one at reply
 * time. TdsResponder accepts on its own thread and serves each connection on another: it answers
 * pre-login, checks the login against SetLogin's credentials, and answers each SQL batch with an
 * exact-text answer, else a prefix answer, else a bare Done for set statements and an error for
 * anything else. Settings and records are shared across these threads under mutex_.
 */
#include "support/TdsResponder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "db/Utf16.h"
#include "text/Gbk.h"
#include "text/Strings.h"

namespace pelvar::testing {
namespace {

// Chinese_PRC_CI_AS: LCID 0x0804, case and kana/width insensitive.
constexpr char kChineseCollation[5] = {0x04, 0x08, static_cast<char>(0xD0), 0x00, 0x00};
// Used both to split outgoing messages into packets and as the packet size reported at login.
constexpr std::size_t kPacketSize = 4096;

// The Put helpers append integers low byte first; PutU8 keeps only the low eight bits, so callers
// can pass wider values.
void PutU8(std::string& out, unsigned value) {
  out.push_back(static_cast<char>(value & 0xFF));
}
void PutU16(std::string& out, unsigned value) {
  PutU8(out, value);
  PutU8(out, value >> 8);
}
void PutU32(std::string& out, std::uint32_t value) {
  PutU16(out, value & 0xFFFF);
  PutU16(out, value >> 16);
}
void PutU64(std::string& out, std::uint64_t value) {
  PutU32(out, static_cast<std::uint32_t>(value));
  PutU32(out, static_cast<std::uint32_t>(value >> 32));
}
// Writes the lowest bytes of value, low byte first; for example value 0x010203 with bytes 3 gives
// 03 02 01.
void PutLittle(std::string& out, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i, value >>= 8)
    PutU8(out, static_cast<unsigned>(value & 0xFF));
}

// UTF-16 code units as little-endian byte pairs, so the length in characters is half the result's
// size.
std::string Ucs2(std::string_view utf8) {
  std::u16string wide = db::Utf8ToUtf16(utf8);
  std::string out;
  for (char16_t c : wide)
    PutU16(out, c);
  return out;
}
// The one-byte length prefix counts UTF-16 units, not bytes; PutUsVarChar is the same with a
// two-byte count.
void PutBVarChar(std::string& out, std::string_view utf8) {
  std::string wide = Ucs2(utf8);
  PutU8(out, static_cast<unsigned>(wide.size() / 2));
  out += wide;
}
void PutUsVarChar(std::string& out, std::string_view utf8) {
  std::string wide = Ucs2(utf8);
  PutU16(out, static_cast<unsigned>(wide.size() / 2));
  out += wide;
}

// Days since 1970-01-01 in the proleptic Gregorian calendar: the year is shifted to start in March
// so the leap day falls last, then counted in eras of 400 years (146097 days). For 1970-01-01: y
// 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
std::int64_t DaysFromCivil(int y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<std::int64_t>(era) * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Moment {
  // The defaults fill in the parts a value leaves out, such as the date of a time-only value.
  int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
  std::string fraction;  // the digits after the point
  std::int64_t Seconds() const { return hour * 3600 + minute * 60 + second; }
  // The fraction in units of 10^-scale s.
  std::uint64_t Fraction(int scale) const {
    std::string digits = fraction.substr(0, static_cast<std::size_t>(scale));
    digits.resize(static_cast<std::size_t>(scale), '0');
    return digits.empty() ? 0 : std::stoull(digits);
  }
};

// "YYYY-MM-DD", "YYYY-MM-DD HH:MM:SS[.f]" or, timeOnly, "HH:MM:SS[.f]".
Moment ParseMoment(const std::string& value, bool timeOnly) {
  Moment m;
  std::string rest = value;
  if (!timeOnly) {
    if (std::sscanf(value.c_str(), "%d-%d-%d", &m.year, &m.month, &m.day) != 3)
      throw std::invalid_argument("not a date: " + value);
    // A date with no blank leaves the time at midnight.
    std::size_t blank = value.find(' ');
    rest = blank == std::string::npos ? "" : value.substr(blank + 1);
  }
  if (!rest.empty()) {
    if (std::sscanf(rest.c_str(), "%d:%d:%d", &m.hour, &m.minute, &m.second) != 3)
      throw std::invalid_argument("not a time: " + value);
    // Everything after the point is taken as fraction digits; Fraction later cuts them to the
    // column's scale.
    std::size_t point = rest.find('.');
    if (point != std::string::npos)
      m.fraction = rest.substr(point + 1);
  }
  return m;
}

// Storage size of a time value by scale: 3 bytes for scale 0 to 2, 4 for 3 to 4, and 5 above.
std::size_t TimeBytes(int scale) {
  return scale <= 2 ? 3 : scale <= 4 ? 4 : 5;
}
// Size of a decimal value including its sign byte; for example precision 10 gives 9 bytes, one
// sign and eight of magnitude.
std::size_t DecimalBytes(int precision) {
  return precision <= 9 ? 5 : precision <= 19 ? 9 : precision <= 28 ? 13 : 17;
}

// The value is seconds since midnight times 10^scale plus the fraction; 12:00:00.5 at scale 1
// gives 432005 in three bytes.
void PutTime(std::string& out, const Moment& m, int scale) {
  std::uint64_t units = static_cast<std::uint64_t>(m.Seconds());
  for (int i = 0; i < scale; ++i)
    units *= 10;
  PutLittle(out, units + m.Fraction(scale), TimeBytes(scale));
}
// Days since 0001-01-01 in three bytes; 0001-01-02 gives 1.
void PutDate(std::string& out, const Moment& m) {
  std::int64_t days =
      DaysFromCivil(m.year, static_cast<unsigned>(m.month), static_cast<unsigned>(m.day)) -
      DaysFromCivil(1, 1, 1);
  PutLittle(out, static_cast<std::uint64_t>(days), 3);
}

// Below protocol level 7.3 a server hands date, time and datetime2 over as
// nvarchar texts of a fixed length.
bool SentAsTextDownLevel(TdsType type) {
  return type == TdsType::kDate || type == TdsType::kTime || type == TdsType::kDateTime2;
}
std::size_t DownLevelLength(const TdsColumn& column) {
  // Length in characters: a date has 10, a time 8 and a datetime2 19, plus the point and scale
  // digits when scale is above 0; a time at scale 3 gives 12.
  std::size_t fraction = column.scale > 0 ? static_cast<std::size_t>(column.scale) + 1 : 0;
  return column.type == TdsType::kDate   ? 10
         : column.type == TdsType::kTime ? 8 + fraction
                                         : 19 + fraction;
}
// Builds the full "YYYY-MM-DD HH:MM:SS" text from the parsed value (a time-only value gets the
// default date), adds the fraction padded or cut to scale, and then keeps the first 10 characters
// of a date or everything from index 11 of a time; "08:30:00.5" at scale 2 gives "08:30:00.50".
std::string DownLevelText(const TdsColumn& column, const std::string& value) {
  Moment m = ParseMoment(value, column.type == TdsType::kTime);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", m.year, m.month, m.day, m.hour,
                m.minute, m.second);
  std::string out = text;
  if (column.type == TdsType::kDate)
    return out.substr(0, 10);
  if (column.scale > 0) {
    std::string digits = m.fraction.substr(0, static_cast<std::size_t>(column.scale));
    digits.resize(static_cast<std::size_t>(column.scale), '0');
    out += "." + digits;
  }
  return column.type == TdsType::kTime ? out.substr(11) : out;
}

void PutTypeInfo(std::string& out, const TdsColumn& column, bool downLevel) {
  // Down-level clients get date, time and datetime2 columns with the same type byte as kNVarChar,
  // with their maximum length in bytes (two per character) and the collation.
  if (downLevel && SentAsTextDownLevel(column.type)) {
    PutU8(out, 0xE7);
    PutU16(out, static_cast<unsigned>(DownLevelLength(column) * 2));
    return out.append(kChineseCollation, 5), void();
  }
  switch (column.type) {
    case TdsType::kTinyInt:
      // The four integer types share one type byte and differ only in the maximum length that
      // follows it.
      return PutU8(out, 0x26), PutU8(out, 1);
    case TdsType::kSmallInt:
      return PutU8(out, 0x26), PutU8(out, 2);
    case TdsType::kInt:
      return PutU8(out, 0x26), PutU8(out, 4);
    case TdsType::kBigInt:
      return PutU8(out, 0x26), PutU8(out, 8);
    case TdsType::kBit:
      return PutU8(out, 0x68), PutU8(out, 1);
    case TdsType::kDecimal:
      PutU8(out, 0x6A);
      // The maximum length of a decimal follows from its precision, as DecimalBytes gives it.
      PutU8(out, static_cast<unsigned>(DecimalBytes(column.precision)));
      PutU8(out, static_cast<unsigned>(column.precision));
      return PutU8(out, static_cast<unsigned>(column.scale));
    case TdsType::kReal:
      return PutU8(out, 0x6D), PutU8(out, 4);
    case TdsType::kFloat:
      return PutU8(out, 0x6D), PutU8(out, 8);
    case TdsType::kMoney:
      return PutU8(out, 0x6E), PutU8(out, 8);
    case TdsType::kDate:
      return PutU8(out, 0x28);
    case TdsType::kTime:
      return PutU8(out, 0x29), PutU8(out, static_cast<unsigned>(column.scale));
    case TdsType::kDateTime:
      return PutU8(out, 0x6F), PutU8(out, 8);
    case TdsType::kDateTime2:
      return PutU8(out, 0x2A), PutU8(out, static_cast<unsigned>(column.scale));
    case TdsType::kVarChar:
      PutU8(out, 0xA7);
      PutU16(out, 8000);
      return out.append(kChineseCollation, 5), void();
    case TdsType::kNVarChar:
      PutU8(out, 0xE7);
      PutU16(out, 8000);
      return out.append(kChineseCollation, 5), void();
    case TdsType::kNText:
      PutU8(out, 0x63);
      // ntext carries a four-byte maximum length, the collation and, after the part count on
      // current clients, the table name "t".
      PutU32(out, 0x7FFFFFFE);
      out.append(kChineseCollation, 5);
      if (!downLevel)
        PutU8(out, 1);  // table name in one part (parts from level 7.2 on)
      return PutUsVarChar(out, "t");
    case TdsType::kVarBinary:
      return PutU8(out, 0xA5), PutU16(out, 8000);
  }
}

// Must stay in step with PutTypeInfo for the same column and the same downLevel flag, since a
// client reads each value by the type info it was sent.
void PutValue(std::string& out, const TdsColumn& column, const TdsValue& value, bool downLevel) {
  if (downLevel && SentAsTextDownLevel(column.type)) {
    if (!value)
      return PutU16(out, 0xFFFF);
    std::string wide = Ucs2(DownLevelText(column, *value));
    // The length prefix counts bytes, two per UTF-16 unit.
    PutU16(out, static_cast<unsigned>(wide.size()));
    return out.append(wide), void();
  }
  bool varLength = column.type == TdsType::kVarChar || column.type == TdsType::kNVarChar ||
                   column.type == TdsType::kVarBinary;
  // Null values of the variable-length types take a two-byte length 0xFFFF; every other type takes
  // a single zero length byte.
  if (!value) {
    if (varLength)
      return PutU16(out, 0xFFFF);
    return PutU8(out, 0);  // a zero length, or an empty text pointer for ntext
  }
  const std::string& v = *value;
  switch (column.type) {
    case TdsType::kTinyInt:
      // The parsed number is written in the column's width, low byte first, so -1 as a smallint
      // becomes FF FF.
      return PutU8(out, 1), PutLittle(out, static_cast<std::uint64_t>(std::stoll(v)), 1);
    case TdsType::kSmallInt:
      return PutU8(out, 2), PutLittle(out, static_cast<std::uint64_t>(std::stoll(v)), 2);
    case TdsType::kInt:
      return PutU8(out, 4), PutLittle(out, static_cast<std::uint64_t>(std::stoll(v)), 4);
    case TdsType::kBigInt:
      return PutU8(out, 8), PutLittle(out, static_cast<std::uint64_t>(std::stoll(v)), 8);
    case TdsType::kBit:
      return PutU8(out, 1), PutU8(out, v == "1" ? 1 : 0);
    // The whole digits and exactly scale fraction digits are joined into one integer magnitude;
    // "-12.3" at scale 2 gives whole "12", fraction "30", magnitude 1230 and sign byte 0. The
    // magnitude is a 64-bit value written into bytes - 1 bytes.
    case TdsType::kDecimal: {
      bool negative = v.starts_with('-');
      std::string whole = v.substr(negative ? 1 : 0);
      std::size_t point = whole.find('.');
      std::string fraction = point == std::string::npos ? "" : whole.substr(point + 1);
      whole = whole.substr(0, point);
      std::uint64_t magnitude = 0;
      // the whole digits, then exactly scale fraction digits
      fraction = fraction.substr(0, static_cast<std::size_t>(column.scale));
      fraction.resize(static_cast<std::size_t>(column.scale), '0');
      for (char c : whole + fraction)
        magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
      std::size_t bytes = DecimalBytes(column.precision);
      PutU8(out, static_cast<unsigned>(bytes));
      PutU8(out, negative ? 0 : 1);
      return PutLittle(out, magnitude, bytes - 1);
    }
    case TdsType::kReal: {
      float f = std::stof(v);
      std::uint32_t bits;
      std::memcpy(&bits, &f, 4);
      return PutU8(out, 4), PutU32(out, bits);
    }
    case TdsType::kFloat: {
      double d = std::stod(v);
      std::uint64_t bits;
      std::memcpy(&bits, &d, 8);
      return PutU8(out, 8), PutU64(out, bits);
    }
    // Money is the value times 10000, rounded, with its high 32 bits written before the low 32
    // bits; 1.5 gives 15000, so 00 00 00 00 and then 98 3A 00 00.
    case TdsType::kMoney: {
      auto units = static_cast<std::int64_t>(std::llround(std::stod(v) * 10000));
      auto raw = static_cast<std::uint64_t>(units);
      PutU8(out, 8);
      PutU32(out, static_cast<std::uint32_t>(raw >> 32));
      return PutU32(out, static_cast<std::uint32_t>(raw));
    }
    case TdsType::kDate:
      return PutU8(out, 3), PutDate(out, ParseMoment(v, false));
    case TdsType::kTime:
      PutU8(out, static_cast<unsigned>(TimeBytes(column.scale)));
      return PutTime(out, ParseMoment(v, true), column.scale);
    // Days count from 1900-01-01, and the time in ticks of 1/300 second; 10 s gives 3000 ticks,
    // and 500 ms gives (1500 + 5) / 10 = 150 ticks, rounded to the nearest tick.
    case TdsType::kDateTime: {
      Moment m = ParseMoment(v, false);
      std::int64_t days =
          DaysFromCivil(m.year, static_cast<unsigned>(m.month), static_cast<unsigned>(m.day)) -
          DaysFromCivil(1900, 1, 1);
      std::uint64_t ticks =
          static_cast<std::uint64_t>(m.Seconds()) * 300 + (m.Fraction(3) * 3 + 5) / 10;
      PutU8(out, 8);
      PutU32(out, static_cast<std::uint32_t>(days));
      return PutU32(out, static_cast<std::uint32_t>(ticks));
    }
    case TdsType::kDateTime2: {
      Moment m = ParseMoment(v, false);
      // The value is the time part followed by the three-byte date part, so its length is
      // TimeBytes plus 3.
      PutU8(out, static_cast<unsigned>(TimeBytes(column.scale) + 3));
      PutTime(out, m, column.scale);
      return PutDate(out, m);
    }
    case TdsType::kVarChar: {
      // varchar values go out as GBK bytes, with a length in bytes.
      std::string gbk = text::Utf8ToGbk(v);
      PutU16(out, static_cast<unsigned>(gbk.size()));
      return out.append(gbk), void();
    }
    case TdsType::kNVarChar: {
      std::string wide = Ucs2(v);
      PutU16(out, static_cast<unsigned>(wide.size()));
      return out.append(wide), void();
    }
    case TdsType::kNText: {
      std::string wide = Ucs2(v);
      // An ntext value is a length byte of 16, the 16-byte text pointer, an 8-byte time stamp, and
      // then a four-byte byte length and the text.
      PutU8(out, 16);
      out.append(16, '\x01');  // text pointer
      out.append(8, '\0');     // time stamp
      PutU32(out, static_cast<std::uint32_t>(wide.size()));
      return out.append(wide), void();
    }
    case TdsType::kVarBinary:
      PutU16(out, static_cast<unsigned>(v.size()));
      return out.append(v), void();
  }
}

// Loops until all size bytes have arrived; false on close or on a receive error.
bool ReadExact(int socket, char* data, std::size_t size) {
  while (size > 0) {
    ssize_t got = ::recv(socket, data, size, 0);
    if (got <= 0)
      return false;
    data += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// One whole message (its packets joined): type and payload.
bool ReadMessage(int socket, std::uint8_t& type, std::string& payload) {
  payload.clear();
  for (;;) {
    unsigned char header[8];
    if (!ReadExact(socket, reinterpret_cast<char*>(header), 8))
      return false;
    // The length is big-endian in header bytes 2 and 3 and includes the 8-byte header; the type
    // kept is the last packet's.
    std::size_t length = (static_cast<std::size_t>(header[2]) << 8) | header[3];
    if (length < 8)
      return false;
    std::string body(length - 8, '\0');
    if (!ReadExact(socket, body.data(), body.size()))
      return false;
    type = header[0];
    payload += body;
    // Bit 0 of the status byte marks the last packet of a message.
    if (header[1] & 0x01)
      return true;
  }
}

// Splits the payload into packets of at most kPacketSize bytes including the 8-byte header, with
// packet ids from 1; an empty payload still goes out as one packet holding only a header.
void SendMessage(int socket, std::uint8_t type, const std::string& payload) {
  std::size_t offset = 0;
  std::uint8_t packetId = 1;
  do {
    std::size_t chunk = std::min(payload.size() - offset, kPacketSize - 8);
    bool last = offset + chunk == payload.size();
    std::string packet;
    PutU8(packet, type);
    PutU8(packet, last ? 1 : 0);
    // The packet length is written big-endian, unlike the payload's own fields.
    packet.push_back(static_cast<char>((chunk + 8) >> 8));
    packet.push_back(static_cast<char>((chunk + 8) & 0xFF));
    PutU16(packet, 0);
    PutU8(packet, packetId++);
    PutU8(packet, 0);
    packet.append(payload, offset, chunk);
    if (::send(socket, packet.data(), packet.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(packet.size())) {
      return;
    }
    offset += chunk;
  } while (offset < payload.size());
}

unsigned U16At(const std::string& data, std::size_t at) {
  return static_cast<unsigned char>(data[at]) | (static_cast<unsigned char>(data[at + 1]) << 8);
}

// A trailing odd byte is ignored.
std::string Utf8OfUcs2(std::string_view bytes) {
  std::u16string wide;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                         (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  }
  return db::Utf16ToUtf8(wide);
}

// A login field by its offset/length pair at position at.
std::string LoginField(const std::string& login, std::size_t at, bool password) {
  // Offset and length (in characters) are read at position at, with the offset counted from the
  // start of the login payload; a field reaching past the end yields an empty string.
  std::size_t offset = U16At(login, at);
  std::size_t chars = U16At(login, at + 2);
  if (offset + chars * 2 > login.size())
    return {};
  std::string bytes = login.substr(offset, chars * 2);
  if (password) {
    for (char& c : bytes) {
      // Each password byte is XORed with 0xA5 and then has its two nibbles swapped.
      auto b = static_cast<unsigned char>(static_cast<unsigned char>(c) ^ 0xA5);
      c = static_cast<char>(((b & 0x0F) << 4) | (b >> 4));
    }
  }
  return Utf8OfUcs2(bytes);
}

// An environment-change token: type, new value and old value, after a two-byte length of the body.
std::string EnvChange(unsigned type, std::string_view newValue, std::string_view oldValue) {
  std::string body;
  PutU8(body, type);
  PutBVarChar(body, newValue);
  PutBVarChar(body, oldValue);
  std::string out;
  PutU8(out, 0xE3);
  PutU16(out, static_cast<unsigned>(body.size()));
  return out + body;
}

}  // namespace

TdsReply& TdsReply::Columns(std::vector<TdsColumn> columns) {
  // Replaces the columns that Row and Done use, but appends a new metadata token to both streams,
  // so several result sets can follow one another in one reply.
  columns_ = std::move(columns);
  for (bool downLevel : {false, true}) {
    std::string& out = downLevel ? downLevelBytes_ : bytes_;
    PutU8(out, 0x81);
    PutU16(out, static_cast<unsigned>(columns_.size()));
    for (const TdsColumn& column : columns_) {
      // The user type has four bytes from protocol level 7.2 on, two before.
      downLevel ? PutU16(out, 0) : PutU32(out, 0);
      // Flags every column nullable and updatable.
      PutU16(out, 0x0009);  // nullable, updatable
      PutTypeInfo(out, column, downLevel);
      PutBVarChar(out, column.name);
    }
  }
  return *this;
}

TdsReply& TdsReply::Row(const std::vector<TdsValue>& values) {
  // Throws invalid_argument unless there is one value per current column.
  if (values.size() != columns_.size())
    throw std::invalid_argument("a row needs one value per column");
  for (bool downLevel : {false, true}) {
    std::string& out = downLevel ? downLevelBytes_ : bytes_;
    PutU8(out, 0xD1);
    for (std::size_t i = 0; i < values.size(); ++i)
      PutValue(out, columns_[i], values[i], downLevel);
  }
  return *this;
}

TdsReply& TdsReply::Done(std::optional<std::int64_t> count, bool more, std::uint8_t token,
                         std::uint16_t extraStatus) {
  // The count has eight bytes from protocol level 7.2 on, four before.
  std::uint16_t status = (count ? kCount : 0) | (more ? kMore : 0) | extraStatus;
  for (bool downLevel : {false, true}) {
    std::string& out = downLevel ? downLevelBytes_ : bytes_;
    (downLevel ? downLevelDones_ : dones_).push_back(out.size());
    PutU8(out, token);
    PutU16(out, status);
    // A Done before any Columns reports the current command as an insert, one after as a select.
    PutU16(out, columns_.empty() ? 0xC3 : 0xC1);  // current command: insert/select
    if (downLevel) {
      PutU32(out, static_cast<std::uint32_t>(count.value_or(0)));
    } else {
      PutU64(out, static_cast<std::uint64_t>(count.value_or(0)));
    }
  }
  return *this;
}

// Returns a copy; with noCount, kCount is cleared in the status byte right after each recorded
// done token, so the same reply can serve a connection under set nocount on.
std::string TdsReply::Stream(bool downLevel, bool noCount) const {
  std::string out = downLevel ? downLevelBytes_ : bytes_;
  if (noCount) {
    for (std::size_t at : downLevel ? downLevelDones_ : dones_)
      out[at + 1] = static_cast<char>(out[at + 1] & ~kCount);
  }
  return out;
}

TdsReply& TdsReply::Error(int number, std::string_view message, int severity) {
  std::string body;
  PutU32(body, static_cast<std::uint32_t>(number));
  PutU8(body, 1);  // state
  PutU8(body, static_cast<unsigned>(severity));
  PutUsVarChar(body, message);
  PutBVarChar(body, "RESPONDER");
  PutBVarChar(body, "");
  PutU32(body, 1);
  std::string token;
  PutU8(token, 0xAA);
  PutU16(token, static_cast<unsigned>(body.size()));
  token += body;
  bytes_ += token;
  downLevelBytes_ += token;
  return *this;
}

TdsReply& TdsReply::Failure(int number, std::string_view message) {
  // An error token followed by a done token with the error status and no count.
  return Error(number, message).Done(std::nullopt, false, 0xFD, kError);
}

TdsResponder::TdsResponder() {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // The port stays zero, so the system picks a free one, which getsockname reads back into port_.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    throw std::runtime_error("the TDS responder cannot listen");
  }
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

// Open connections are shut so their blocked reads in Serve return, and the listener is shut so
// accept returns. The acceptor is joined before the serving threads because it may add to threads_
// until it sees stopping_.
TdsResponder::~TdsResponder() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    for (int socket : open_)
      ::shutdown(socket, SHUT_RDWR);
  }
  ::shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  ::close(listener_);
  for (std::thread& thread : threads_)
    thread.join();
}

void TdsResponder::AcceptLoop() {
  for (;;) {
    int socket = ::accept(listener_, nullptr, nullptr);
    // The lock is held while checking stopping_ and adding a thread, so after the acceptor is
    // joined threads_ is complete.
    std::lock_guard lock(mutex_);
    if (stopping_) {
      if (socket >= 0)
        ::close(socket);
      return;
    }
    if (socket < 0)
      continue;
    open_.push_back(socket);
    threads_.emplace_back([this, socket] { Serve(socket); });
  }
}

void TdsResponder::Serve(int socket) {
  std::uint8_t type = 0;
  std::string payload;
  // Stays 0xFF unless the pre-login carries option 0x01, and is recorded as found.
  std::uint8_t offered = 0xFF;
  bool noCount = false;
  bool downLevel = false;
  std::size_t loginIndex = 0;
  {
    std::lock_guard lock(mutex_);
    // Copied when the connection starts, so SetNoCountByDefault affects only later connections.
    noCount = noCountByDefault_;
  }
  while (ReadMessage(socket, type, payload)) {
    std::string reply;
    if (type == 0x12) {  // pre-login
      // Walks the five-byte option entries (option byte, big-endian offset, length) until the 0xFF
      // terminator, and keeps the first data byte of option 0x01.
      for (std::size_t at = 0; at + 5 <= payload.size() && payload[at] != '\xFF'; at += 5) {
        if (payload[at] == 0x01) {
          std::size_t offset = (static_cast<unsigned char>(payload[at + 1]) << 8) |
                               static_cast<unsigned char>(payload[at + 2]);
          if (offset < payload.size())
            offered = static_cast<std::uint8_t>(payload[offset]);
        }
      }
      std::uint8_t encryption;
      {
        std::lock_guard lock(mutex_);
        encryption = encryptionAnswer_;
        // Every pre-login is recorded with the encryption byte the client offered, or 0xFF when it
        // offered none.
        preLogins_.push_back(offered);
      }
      // VERSION 10.50.1600 (2008 R2), ENCRYPTION, INSTOPT, THREADID, MARS.
      const unsigned char options[] = {0x00, 0, 26,   0, 6,  0x01, 0, 32,   0, 1,  0x02, 0, 33,
                                       0,    1, 0x03, 0, 34, 0,    0, 0x04, 0, 34, 0,    1, 0xFF};
      reply.assign(reinterpret_cast<const char*>(options), sizeof options);
      const unsigned char data[] = {10, 50, 0x06, 0x40, 0, 0, encryption, 0, 0};
      reply.append(reinterpret_cast<const char*>(data), sizeof data);
      SendMessage(socket, 0x04, reply);
      continue;
    }
    if (type == 0x10) {  // login7
      Login login;
      // The login fields are read through their offset and length pairs at fixed positions; the
      // password is unscrambled.
      login.user = LoginField(payload, 40, false);
      login.password = LoginField(payload, 44, true);
      login.database = LoginField(payload, 68, false);
      login.encryption = offered;
      // The version is read from bytes 4 to 7 as two little-endian halves.
      login.tdsVersion = static_cast<std::uint32_t>(U16At(payload, 4)) |
                         (static_cast<std::uint32_t>(U16At(payload, 6)) << 16);
      // Chooses the down-level encodings for every later reply on this connection.
      downLevel = login.tdsVersion < 0x73000000;
      bool accepted;
      {
        std::lock_guard lock(mutex_);
        loginIndex = logins_.size();
        logins_.push_back(login);
        // Compared with the credentials current at this moment; a failed login is recorded too.
        accepted = login.user == user_ && login.password == password_;
      }
      // A failed login answers error 18456 and keeps the connection open for further messages.
      if (!accepted) {
        SendMessage(socket, 0x04,
                    TdsReply()
                        .Failure(18456, "Login failed for user '" + login.user + "'.")
                        .Stream(downLevel, false));
        continue;
      }
      // An empty database name is reported as master.
      std::string database = login.database.empty() ? "master" : login.database;
      reply += EnvChange(1, database, "master");
      std::string collation;
      PutU8(collation, 7);
      PutU8(collation, 5);
      collation.append(kChineseCollation, 5);
      PutU8(collation, 0);
      // The collation change is built by hand because its values are raw bytes, not texts.
      PutU8(reply, 0xE3);
      PutU16(reply, static_cast<unsigned>(collation.size()));
      reply += collation;
      reply += EnvChange(4, std::to_string(kPacketSize), std::to_string(kPacketSize));
      std::string ack;
      PutU8(ack, 1);
      // The TDS version written in the login acknowledgement follows the level of this connection.
      ack += downLevel ? std::string("\x71\x00\x00\x01", 4) : std::string("\x74\x00\x00\x04", 4);
      PutBVarChar(ack, "Microsoft SQL Server");
      ack += std::string("\x0A\x32\x06\x40", 4);
      PutU8(reply, 0xAD);
      PutU16(reply, static_cast<unsigned>(ack.size()));
      reply += ack;
      reply += TdsReply().Done().Stream(downLevel, false);
      SendMessage(socket, 0x04, reply);
      continue;
    }
    if (type == 0x01) {  // SQL batch: ALL_HEADERS, then the text
      // ALL_HEADERS come from protocol level 7.2 on.
      std::size_t headers =
          !downLevel && payload.size() >= 4 ? U16At(payload, 0) | (U16At(payload, 2) << 16) : 0;
      std::string statement =
          Utf8OfUcs2(std::string_view(payload).substr(std::min(headers, payload.size())));
      // set dateformat is stored on this connection's login record, not in statements_, and
      // answered with a bare Done.
      if (text::StartsWithNoCase(statement, "set dateformat ")) {
        std::lock_guard lock(mutex_);
        if (loginIndex < logins_.size())
          logins_[loginIndex].dateFormat = statement.substr(15);
        SendMessage(socket, 0x04, TdsReply().Done().Stream(downLevel, false));
        continue;
      }
      {
        std::lock_guard lock(mutex_);
        statements_.push_back(statement);
        auto found = answers_.find(statement);
        const TdsReply* answer = found == answers_.end() ? nullptr : &found->second;
        // Prefix answers are tried in the order they were added and only when no exact answer
        // matched; the first match wins.
        for (const auto& [prefix, prefixAnswer] : prefixAnswers_) {
          if (!answer && statement.starts_with(prefix))
            answer = &prefixAnswer;
        }
        if (answer)
          reply = answer->Stream(downLevel, noCount);
      }
      // The nocount flag changes only after this statement's reply has been built, so it applies
      // from the next statement on.
      if (text::EqualsNoCase(statement, "set nocount on"))
        noCount = true;
      if (text::EqualsNoCase(statement, "set nocount off"))
        noCount = false;
      // Unanswered set statements succeed with a bare Done; any other unanswered statement gets
      // error 2812 naming its text, so a test sees which answer it lacks.
      if (reply.empty()) {
        reply = text::StartsWithNoCase(statement, "set ")
                    ? TdsReply().Done().Stream(downLevel, false)
                    : TdsReply()
                          .Failure(2812, "The responder has no answer for: " + statement)
                          .Stream(downLevel, false);
      }
      SendMessage(socket, 0x04, reply);
      continue;
    }
    if (type == 0x06) {  // attention
      // Attention is answered with a done token carrying status 0x20, the attention
      // acknowledgement.
      SendMessage(socket, 0x04,
                  TdsReply().Done(std::nullopt, false, 0xFD, 0x20).Stream(downLevel, false));
      continue;
    }
    // Any other message type, such as an RPC, is answered with error 2812.
    SendMessage(
        socket, 0x04,
        TdsReply().Failure(2812, "The responder does not take RPCs.").Stream(downLevel, false));
  }
  // The client closed or the socket was shut down; the socket leaves open_ and is closed, while
  // the thread stays in threads_ until the destructor joins it.
  std::lock_guard lock(mutex_);
  std::erase(open_, socket);
  ::close(socket);
}

void TdsResponder::SetLogin(std::string user, std::string password) {
  std::lock_guard lock(mutex_);
  user_ = std::move(user);
  password_ = std::move(password);
}

void TdsResponder::SetEncryptionAnswer(std::uint8_t answer) {
  std::lock_guard lock(mutex_);
  encryptionAnswer_ = answer;
}

void TdsResponder::SetNoCountByDefault(bool on) {
  std::lock_guard lock(mutex_);
  noCountByDefault_ = on;
}

std::vector<std::uint8_t> TdsResponder::PreLogins() const {
  std::lock_guard lock(mutex_);
  return preLogins_;
}

void TdsResponder::Answer(const std::string& statement, TdsReply reply) {
  std::lock_guard lock(mutex_);
  // A second answer for the same text replaces the first.
  answers_[statement] = std::move(reply);
}

void TdsResponder::AnswerStartingWith(const std::string& prefix, TdsReply reply) {
  std::lock_guard lock(mutex_);
  // Prefixes are kept in order, so an earlier prefix wins over a later one that also matches.
  prefixAnswers_.emplace_back(prefix, std::move(reply));
}

void TdsResponder::AnswerExecute(const std::string& statement, std::int64_t count,
                                 std::optional<TdsReply> statementTokens) {
  // The answer for statement plus kRowCountQuery is the statement's own tokens (by default a Done
  // with count and more set), then a one-column int result set holding count and a Done with count
  // 1; count 3 gives Done(3, more), the column, the row "3" and Done(1).
  TdsReply reply = statementTokens.value_or(TdsReply().Done(count, true));
  reply.Columns({{"", TdsType::kInt}}).Row({std::to_string(count)}).Done(1);
  Answer(statement + std::string(kRowCountQuery), std::move(reply));
}

std::vector<TdsResponder::Login> TdsResponder::Logins() const {
  std::lock_guard lock(mutex_);
  return logins_;
}

std::vector<std::string> TdsResponder::Statements() const {
  std::lock_guard lock(mutex_);
  return statements_;
}

void TdsResponder::ClearStatements() {
  std::lock_guard lock(mutex_);
  statements_.clear();
}

// Shut connections end their Serve threads, which remove them from open_; new connections are
// still accepted.
void TdsResponder::DropConnections() {
  std::lock_guard lock(mutex_);
  for (int socket : open_)
    ::shutdown(socket, SHUT_RDWR);
}

db::ConnectionParameters TdsResponder::Parameters() const {
  std::lock_guard lock(mutex_);
  // Parameters that point a client at this responder with the current login; the database name is
  // always "relay".
  db::ConnectionParameters parameters;
  parameters.databaseKind = "SQL Server";
  parameters.server = "127.0.0.1";
  parameters.database = "relay";
  parameters.userName = user_;
  parameters.password = password_;
  parameters.port = port_;
  parameters.odbcDriver = "FreeTDS";
  return parameters;
}

}  // namespace pelvar::testing
