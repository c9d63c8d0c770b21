#pragma once

#include <windows.h>

#include "console/InputBox.h"

namespace pelvar::win32 {

// The password box on Windows: a modal box centred on the screen with a
// fixed dialog border, the caption, the prompt above a one-line field of up
// to 255 characters that shows what is typed, and the buttons "OK" (Enter)
// and "Cancel" (Esc). Once an owner is set the box is modal to it: the owner
// (and so every control and menu of the program's main window) is disabled
// while the box asks, also when the owner itself is hidden.
class Win32InputBoxes : public console::InputBoxes {
 public:
  void SetOwner(HWND owner) { owner_ = owner; }
  std::string InputBox(const std::string& caption, const std::string& prompt) override;

 private:
  HWND owner_ = nullptr;
};

}  // namespace pelvar::win32
