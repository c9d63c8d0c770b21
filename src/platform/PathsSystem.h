#pragma once

#include <filesystem>

// The system side of the paths seam (PathsPosix.cpp, PathsWin32.cpp): the
// real machine's folders. Paths.cpp decides when a prefix stands in for them.
namespace pelvar::platform::paths_system {

// The journal's base folder of the real machine, with a trailing separator.
std::filesystem::path JournalBaseFolder();

// The per-logon-session folder of the real machine; not created here.
std::filesystem::path RuntimeFolder();

}  // namespace pelvar::platform::paths_system
