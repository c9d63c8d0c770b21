#pragma once

#include <cstdio>

#include "platform/MessageBox.h"

namespace pelvar::cli {

// Message boxes of the headless front end: the text goes to standard error
// (or the file given) as one line; caption and icon are left out.
class CliMessageBoxes : public platform::MessageBoxes {
 public:
  explicit CliMessageBoxes(std::FILE* err = stderr) : err_(err) {}
  void Show(const std::string& text, const std::string& caption,
            platform::MessageIcon icon) override;

 private:
  std::FILE* err_;
};

}  // namespace pelvar::cli
