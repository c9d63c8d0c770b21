#pragma once

#include <string>

#include "platform/MessageBox.h"

namespace pelvar::console {

// The application title, "检测监管数据上传【V2.0.2】" for version 2.0.2 (the
// build's version): the main window's caption, the tray icon's tip and the
// caption of the general error box.
extern const char kApplicationTitle[];

// The text of the general error box: the message with a full stop added when
// its last character has a code above that of the full stop. Any character
// outside ASCII counts as above it.
std::string GeneralErrorText(const std::string& message);

// Shows an error that no handler caught, in a box with the error icon
// captioned with the application title. Every handler of the front ends
// catches std::exception at its edge and calls this; the program goes on.
void ShowGeneralError(platform::MessageBoxes& boxes, const std::string& message);

// Exit's refusal while uploading runs: "正在运行状态，不能退出！"
// (information icon).
void ShowExitRefused(platform::MessageBoxes& boxes);

}  // namespace pelvar::console
