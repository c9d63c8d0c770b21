#include "console/OperatorBoxes.h"

#include "config/SettingsStore.h"

namespace pelvar::console {

const char kApplicationTitle[] = "检测监管数据上传【V" PELVAR_VERSION_TEXT "】";

std::string GeneralErrorText(const std::string& message) {
  // The last byte of a multi-byte UTF-8 character is 0x80 or above, so the
  // last byte alone decides.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
    return message + ".";
  return message;
}

void ShowGeneralError(platform::MessageBoxes& boxes, const std::string& message) {
  boxes.Show(GeneralErrorText(message), kApplicationTitle, platform::MessageIcon::kError);
}

void ShowExitRefused(platform::MessageBoxes& boxes) {
  boxes.Show("正在运行状态，不能退出！", config::kMessageCaption,
             platform::MessageIcon::kInformation);
}

}  // namespace pelvar::console
