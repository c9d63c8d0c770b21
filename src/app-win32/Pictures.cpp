#include "app-win32/Pictures.h"

namespace pelvar::win32 {

HICON LoadPicture(int id, int size) {
  return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                         IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

}  // namespace pelvar::win32
