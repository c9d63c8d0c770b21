#include "platform/Clock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <system_error>

#include "platform/AtomicFile.h"
#include "platform/ClockSystem.h"
#include "platform/Paths.h"

namespace pelvar::platform {
namespace {

// Under a prefix, SetLocalTime keeps the difference to the real clock here.
std::filesystem::path OffsetFilePath() {
  return MachinePrefix() / "var/lib/pelvar/clock-offset";
}

// An offset beyond this many milliseconds (about a thousand years) is no
// clock's difference to a server's time; it is refused before any sum can
// overflow.
constexpr std::int64_t kOffsetLimit = std::int64_t{1000} * 366 * 24 * 3600 * 1000;

struct StoredOffset {
  std::int64_t milliseconds = 0;
  std::string problem;  // why the file is ignored; empty when it is not
};

// Read on every call, so that a clock set by another process is seen at once.
StoredOffset ReadStoredOffset() {
  const std::filesystem::path path = OffsetFilePath();
  bool present = false;
  const std::string text = clock_system::ReadSmallFile(path, present);
  if (!present)
    return {};
  char* end = nullptr;
  errno = 0;
  const long long offset = std::strtoll(text.c_str(), &end, 10);
  const bool number = end != text.c_str() && errno == 0 &&
                      std::string_view(end).find_first_not_of("\r\n ") == std::string_view::npos;
  if (!number || offset < -kOffsetLimit || offset > kOffsetLimit)
    return {0, "clock offset \"" + path.string() +
                   "\" ignored: not a number of milliseconds within about a thousand years"};
  return {offset, {}};
}

}  // namespace

text::DateTime Now() {
  std::int64_t ms = clock_system::RealLocalMilliseconds();
  if (!IsRealMachine()) {
    StoredOffset offset = ReadStoredOffset();
    if (!offset.problem.empty()) {
      // Reported once per process; the clock goes on without the offset.
      static std::once_flag reported;
      std::call_once(reported, [&] { std::fprintf(stderr, "%s\n", offset.problem.c_str()); });
    }
    ms += offset.milliseconds;
  }
  return text::DateTime::FromEpochMilliseconds(ms);
}

void SetLocalTime(const text::DateTime& value) {
  if (IsRealMachine()) {
    clock_system::SetSystemClock(value);
    return;
  }
  const std::int64_t offset = value.ToEpochMilliseconds() - clock_system::RealLocalMilliseconds();
  std::error_code ec;
  std::filesystem::create_directories(OffsetFilePath().parent_path(), ec);
  // Replaced, never written through: a link standing there throws its Error.
  (void)ReplaceFileAtomically(OffsetFilePath(), std::to_string(offset) + "\n");
}

std::string ClockOffsetProblem() {
  return IsRealMachine() ? std::string() : ReadStoredOffset().problem;
}

ClockSetting HowLocalTimeIsSet() {
  if (!IsRealMachine())
    return ClockSetting::kOffset;
  return clock_system::MaySetSystemClock() ? ClockSetting::kSystemClock
                                           : ClockSetting::kNotPermitted;
}

}  // namespace pelvar::platform
