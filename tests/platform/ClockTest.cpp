#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Clock.h"
#include "support/TempPrefix.h"
#include "text/Error.h"

namespace pelvar::platform {
namespace {

namespace fs = std::filesystem;

// The offset file of an emulated machine is never followed, and one that
// holds no sensible offset leaves the clock as the machine's own.
TEST(Clock, OffsetFileIsNeverFollowedAndABadOneIsIgnored) {
  test::TempPrefix prefix;
  const fs::path file = prefix.Path() / "var/lib/pelvar/clock-offset";
  const int realYear = Now().year;
  SetLocalTime({2031, 2, 3, 4, 5, 6, 0});
  EXPECT_EQ(Now().year, 2031);
  EXPECT_EQ(ClockOffsetProblem(), "");

  const fs::path target = prefix.Path() / "target";
  test::WriteFileBytes(target, "mine\n");
  fs::remove(file);
  fs::create_symlink(target, file);
  EXPECT_THROW(SetLocalTime({2032, 1, 1, 0, 0, 0, 0}), Error);
  EXPECT_EQ(test::ReadFileBytes(target), "mine\n");
  test::WriteFileBytes(target, "31536000000\n");  // a year ahead, but behind a link
  EXPECT_EQ(Now().year, realYear);
  EXPECT_NE(ClockOffsetProblem(), "");

  for (const char* bad : {"9223372036854775000\n", "-9223372036854775808\n", "12x\n", "", "\n"}) {
    SCOPED_TRACE(bad);
    fs::remove(file);
    test::WriteFileBytes(file, bad);
    EXPECT_EQ(Now().year, realYear);
    EXPECT_NE(ClockOffsetProblem().find(file.string()), std::string::npos);
  }
}

}  // namespace
}  // namespace pelvar::platform
