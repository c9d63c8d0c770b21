#include "app-win32/Resources.h"

namespace pelvar::win32 {

HICON LoadPicture(int id, int size) {
  return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                         IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

std::wstring LoadText(UINT id) {
  // With no buffer, LoadString gives the resource's own text, not ended by
  // a zero.
  const wchar_t* text = nullptr;
  const int length =
      ::LoadStringW(::GetModuleHandleW(nullptr), id, reinterpret_cast<wchar_t*>(&text), 0);
  return length > 0 ? std::wstring(text, static_cast<size_t>(length)) : std::wstring();
}

HMENU LoadTrayMenu() {
  return ::LoadMenuW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_TRAY_MENU));
}

}  // namespace pelvar::win32
