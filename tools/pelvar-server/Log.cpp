#include "Log.h"

#include <cstdio>
#include <mutex>

#include "LocalTime.h"
#include "text/Regional.h"
#include "text/Strings.h"

namespace pelvar::server {

void LogLine(const std::string& text) {
  static std::mutex mutex;
  // A received value holding a line break must not forge log lines.
  std::string line =
      text::TimeStamp(LocalTimeNow()) + " " + text::BlankControlCharacters(text) + "\n";
  std::lock_guard<std::mutex> lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace pelvar::server
