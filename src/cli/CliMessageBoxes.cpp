/*
 * Writes each message's text to the chosen stream as one line, flushed at once; caption and icon
 * are dropped.
 */
#include "cli/CliMessageBoxes.h"

#include <cstdio>

namespace pelvar::cli {

void CliMessageBoxes::Show(const std::string& text, const std::string& /*caption*/,
                           platform::MessageIcon /*icon*/) {
  std::fprintf(err_, "%s\n", text.c_str());
  std::fflush(err_);
}

}  // namespace pelvar::cli
