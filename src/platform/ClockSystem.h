#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "text/DateTime.h"

// The system side of the clock seam (ClockPosix.cpp, ClockWin32.cpp); the
// prefix rule that keeps tests off the real clock is in Clock.cpp.
namespace pelvar::platform::clock_system {

// The real clock as local calendar time, in milliseconds on the local clock face.
std::int64_t RealLocalMilliseconds();

// Sets the system clock to a local date and time; failures are not reported.
void SetSystemClock(const text::DateTime& value);

// Whether this process may set the system clock.
bool MaySetSystemClock();

// The first bytes of a small file, opened without following a symbolic
// link; plain system calls, as it is read for every clock reading under a
// prefix. present is false only when nothing stands at path; a link or an
// unreadable file is present with no bytes.
std::string ReadSmallFile(const std::filesystem::path& path, bool& present);

}  // namespace pelvar::platform::clock_system
