#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

#include "platform/Clock.h"
#include "support/TempPrefix.h"
#include "text/Error.h"

namespace pelvar::platform {
namespace {

// The offset file of an emulated machine is never followed, and one that
// holds no sensible offset leaves the machine's own clock.
TEST(Clock, OffsetFileIsNeverFollowedAndABadOneIsIgnored) {
  test::TempPrefix prefix;
  const std::filesystem::path file = prefix.Path() / "var/lib/pelvar/clock-offset";
  const std::filesystem::path target = prefix.Path() / "target";
  const int realYear = Now().year;
  SetLocalTime({2031, 2, 3, 4, 5, 6, 0});
  EXPECT_EQ(Now().year, 2031);
  EXPECT_EQ(ClockOffsetProblem(), "");

  test::WriteFileBytes(target, "31536000000\n");  // a year ahead, behind a link
  std::filesystem::remove(file);
  std::filesystem::create_symlink(target, file);
  EXPECT_THROW(SetLocalTime({2032, 1, 1, 0, 0, 0, 0}), Error);
  EXPECT_EQ(test::ReadFileBytes(target), "31536000000\n");
  // First the link itself, then files holding no sensible offset.
  for (const char* bad : {"", "9223372036854775000\n", "-9223372036854775808\n", "12x\n", "\n"}) {
    SCOPED_TRACE(bad);
    if (bad != std::string_view()) {
      std::filesystem::remove(file);
      test::WriteFileBytes(file, bad);
    }
    EXPECT_EQ(Now().year, realYear);
    EXPECT_NE(ClockOffsetProblem().find(file.string()), std::string::npos);
  }
}

}  // namespace
}  // namespace pelvar::platform
