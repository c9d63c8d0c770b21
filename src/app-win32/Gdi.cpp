#include "app-win32/Gdi.h"

#include <cwchar>
#include <string>

namespace pelvar::win32::gdi {
namespace {

// A font enumeration's callback: the family asked for is present.
int CALLBACK NoteFamilyPresent(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM flag) {
  *reinterpret_cast<bool*>(flag) = true;
  return 0;
}

int SystemDpi() {
  WindowDc screen;
  const int dpi = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

}  // namespace

int DpiOf(HWND window) {
  // Looked up at run time: Windows 7 has no GetDpiForWindow.
  using GetDpiForWindowProc = UINT(WINAPI*)(HWND);
  static auto getDpiForWindow = reinterpret_cast<GetDpiForWindowProc>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (window != nullptr && getDpiForWindow != nullptr) {
    UINT dpi = getDpiForWindow(window);
    if (dpi != 0)
      return static_cast<int>(dpi);
  }
  return SystemDpi();
}

int Scale(int pixels, int dpi) {
  return ::MulDiv(pixels, dpi, 96);
}

bool FontInstalled(const wchar_t* face) {
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  std::wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
  bool present = false;
  WindowDc screen;
  ::EnumFontFamiliesExW(screen.get(), &query, NoteFamilyPresent, reinterpret_cast<LPARAM>(&present),
                        0);
  return present;
}

const wchar_t* ChineseFace() {
  static const wchar_t* face = [] {
    const wchar_t* candidates[] = {L"宋体", L"SimSun", L"NSimSun", L"WenQuanYi Micro Hei",
                                   L"Noto Sans CJK SC"};
    for (const wchar_t* candidate : candidates) {
      if (FontInstalled(candidate))
        return candidate;
    }
    return candidates[0];
  }();
  return face;
}

SIZE TextSize(HWND control) {
  int length = ::GetWindowTextLengthW(control);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(control, text.data(), length + 1);
  text.resize(static_cast<size_t>(length));
  WindowDc dc(control);
  Selected font(dc.get(), reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(dc.get(), text.c_str(), length, &size);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc.get(), &metrics);
  size.cy = metrics.tmHeight;
  return size;
}

int TextWidth(HFONT font, const wchar_t* text, int length) {
  WindowDc screen;
  Selected selected(screen.get(), font);
  SIZE extent{};
  ::GetTextExtentPoint32W(screen.get(), text, length, &extent);
  return extent.cx;
}

int FontHeight(HFONT font) {
  WindowDc screen;
  Selected selected(screen.get(), font);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(screen.get(), &metrics);
  return metrics.tmHeight;
}

}  // namespace pelvar::win32::gdi
