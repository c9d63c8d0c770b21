#include "app-win32/Resources.h"

#include <utility>

namespace pelvar::win32 {

HICON LoadPicture(int id, int size) {
  return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                         IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
}

void SetProgramIcons(HWND window, gdi::Icon& small, gdi::Icon& large) {
  gdi::Icon oldSmall =
      std::exchange(small, gdi::Icon(LoadPicture(IDI_PROGRAM, ::GetSystemMetrics(SM_CXSMICON))));
  gdi::Icon oldLarge =
      std::exchange(large, gdi::Icon(LoadPicture(IDI_PROGRAM, ::GetSystemMetrics(SM_CXICON))));
  ::SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  ::SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(large.get()));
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
