/*
 * Provides the dpi, font, window and text-measuring helpers that the windows share. DpiOf asks the
 * window itself where the per-window function exists and otherwise reads the screen's device
 * context. Scale turns 96-dpi pixels into pixels at a given dpi. FontInstalled sets a flag from an
 * enumeration callback, and ChineseFace uses it once to choose the face for the process.
 * CreateTopLevel creates a window at the system dpi and then scales it again when the window
 * reports another dpi. The measuring functions select a font into a device context for one scope
 * only.
 */
#include "app-win32/Gdi.h"

#include <cwchar>
#include <string>

#include "platform/WindowsText.h"
#include "text/Error.h"

namespace pelvar::win32::gdi {
namespace {

// A font enumeration's callback: the family asked for is present.
int CALLBACK NoteFamilyPresent(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM flag) {
  *reinterpret_cast<bool*>(flag) = true;
  // Returning 0 ends the enumeration at the first family found, since one match answers the
  // question.
  return 0;
}

int SystemDpi() {
  WindowDc screen;
  const int dpi = ::GetDeviceCaps(screen.get(), LOGPIXELSY);
  // A screen context that reports no positive LOGPIXELSY is treated as 96 dpi, so Scale then
  // leaves numbers unchanged.
  return dpi > 0 ? dpi : 96;
}

}  // namespace

int DpiOf(HWND window) {
  // Looked up at run time: Windows 7 has no GetDpiForWindow.
  using GetDpiForWindowProc = UINT(WINAPI*)(HWND);
  // The lookup is static, so it runs once for each process; a null result is remembered and makes
  // every call go to SystemDpi.
  static auto getDpiForWindow = reinterpret_cast<GetDpiForWindowProc>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (window != nullptr && getDpiForWindow != nullptr) {
    UINT dpi = getDpiForWindow(window);
    // 0 is what the function gives for a handle it cannot use, and that case also falls back to
    // the system dpi.
    if (dpi != 0)
      return static_cast<int>(dpi);
  }
  return SystemDpi();
}

int Scale(int pixels, int dpi) {
  // MulDiv rounds the result: 20 pixels become 30 at 144 dpi and 25 at 120 dpi.
  return ::MulDiv(pixels, dpi, 96);
}

bool FontInstalled(const wchar_t* face) {
  LOGFONTW query{};
  query.lfCharSet = DEFAULT_CHARSET;
  // The query is zero-filled and at most LF_FACESIZE - 1 characters are copied, so the face name
  // always keeps its ending zero.
  std::wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
  bool present = false;
  WindowDc screen;
  ::EnumFontFamiliesExW(screen.get(), &query, NoteFamilyPresent, reinterpret_cast<LPARAM>(&present),
                        0);
  return present;
}

const wchar_t* ChineseFace() {
  // The lambda runs on the first call only; the pointers are to string literals, so the one
  // returned stays valid for the process.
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

Font ChineseFont(int pixels, int dpi, bool bold) {
  return Font(::CreateFontW(-Scale(pixels, dpi), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE,
                            FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                            DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, ChineseFace()));
}

// The right and bottom members of at are passed as the width and height, not as corners: {512, 15,
// 638, 448} is a 638 by 448 window at 512, 15.
Window CreateTopLevel(const wchar_t* className, WNDPROC proc, const std::wstring& caption, RECT at,
                      void* self, const char* what, int& dpi) {
  HINSTANCE instance = ::GetModuleHandleW(nullptr);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = proc;
  windowClass.hInstance = instance;
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = className;
  ::RegisterClassExW(&windowClass);  // fails harmlessly when registered already

  auto scaled = [&](LONG pixels) {
    return pixels == CW_USEDEFAULT ? CW_USEDEFAULT : Scale(pixels, dpi);
  };
  // scaled captures dpi by reference, so it uses the system dpi here and the window's own dpi
  // after the reassignment below.
  dpi = DpiOf(nullptr);
  Window window(::CreateWindowExW(0, className, caption.c_str(), WS_OVERLAPPEDWINDOW,
                                  scaled(at.left), scaled(at.top), scaled(at.right),
                                  scaled(at.bottom), nullptr, nullptr, instance, self));
  if (window.get() == nullptr)
    throw Error(std::string(what) +
                " cannot be created: " + platform::windows_text::SystemErrorText(::GetLastError()));
  const int windowDpi = DpiOf(window.get());
  if (windowDpi != dpi) {
    dpi = windowDpi;
    // When the position was left to the system, only the size is redone, which keeps the place the
    // system chose.
    const UINT keepPlace = at.left == CW_USEDEFAULT ? SWP_NOMOVE : 0;
    ::SetWindowPos(window.get(), nullptr, scaled(at.left), scaled(at.top), scaled(at.right),
                   scaled(at.bottom), SWP_NOZORDER | SWP_NOACTIVATE | keepPlace);
  }
  return window;
}

SIZE TextSize(HWND control) {
  int length = ::GetWindowTextLengthW(control);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  ::GetWindowTextW(control, text.data(), length + 1);
  // The buffer held one extra slot for the ending zero that GetWindowTextW writes; it is dropped
  // here.
  text.resize(static_cast<size_t>(length));
  WindowDc dc(control);
  Selected font(dc.get(), reinterpret_cast<HGDIOBJ>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(dc.get(), text.c_str(), length, &size);
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc.get(), &metrics);
  // The height comes from the font's metrics, so an empty text still measures one line high.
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
