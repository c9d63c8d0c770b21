#include "app-win32/DialogParts.h"

#include <cstring>
#include <cwchar>
#include <map>

#include "app-win32/Gdi.h"
#include "platform/WindowsText.h"

namespace pelvar::win32::dialog_parts {
namespace {

using platform::windows_text::Narrow;
using platform::windows_text::Widen;

HFONT MakeDialogFont(int dpi) {
  constexpr const wchar_t* kFace = L"宋体";
  if (!gdi::FontInstalled(kFace)) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
      return ::CreateFontIndirectW(&metrics.lfMessageFont);
    return static_cast<HFONT>(::GetStockObject(DEFAULT_GUI_FONT));
  }
  const int height = -::MulDiv(9, dpi, 72);
  return ::CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_DONTCARE, kFace);
}

}  // namespace

std::vector<DWORD> EmptyTemplate(DWORD style, const std::wstring& caption) {
  // DLGTEMPLATE, then the menu (none), the window class (the dialog's own)
  // and the caption, each a sequence of WORDs.
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
  DLGTEMPLATE head{};
  head.style = style;
  std::memcpy(words.data(), &head, sizeof head);
  words.push_back(0);
  words.push_back(0);
  words.insert(words.end(), caption.begin(), caption.end());
  words.push_back(0);
  std::vector<DWORD> aligned((words.size() + 1) / 2, 0);
  std::memcpy(aligned.data(), words.data(), words.size() * sizeof(WORD));
  return aligned;
}

HFONT DialogFont(int dpi) {
  // One per dpi met, as few as the machine has screen scales.
  static std::map<int, gdi::Font> fonts;
  gdi::Font& font = fonts[dpi];
  if (font.get() == nullptr)
    font.reset(MakeDialogFont(dpi));
  return font.get();
}

int Scaled(HWND window, int pixels) {
  return gdi::Scale(pixels, gdi::DpiOf(window));
}

int TextWidth(HWND window, const std::wstring& text) {
  const int dpi = gdi::DpiOf(window);
  const int width = gdi::TextWidth(DialogFont(dpi), text.c_str(), static_cast<int>(text.size()));
  return ::MulDiv(width, 96, dpi);
}

HWND CreateControl(HWND dialog, const wchar_t* className, const std::wstring& text, DWORD style,
                   DWORD exStyle, int id, int x, int y, int width, int height) {
  const int dpi = gdi::DpiOf(dialog);
  auto scaled = [dpi](int pixels) { return gdi::Scale(pixels, dpi); };
  HWND control = ::CreateWindowExW(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | style,
                                   scaled(x), scaled(y), scaled(width), scaled(height), dialog,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   ::GetModuleHandleW(nullptr), nullptr);
  ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(DialogFont(dpi)), FALSE);
  return control;
}

void SetClientSize(HWND window, int width, int height) {
  RECT frame{0, 0, Scaled(window, width), Scaled(window, height)};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(window, GWL_EXSTYLE)));
  ::SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CenterWindow(HWND window, HWND over) {
  const bool overWindow = over != nullptr && !::IsIconic(over);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(overWindow ? over : window, MONITOR_DEFAULTTOPRIMARY),
                    &monitor);
  const RECT area = monitor.rcWork;
  RECT target = area;
  if (overWindow)
    ::GetWindowRect(over, &target);
  RECT own{};
  ::GetWindowRect(window, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  int x = target.left + (target.right - target.left - width) / 2;
  int y = target.top + (target.bottom - target.top - height) / 2;
  // Never partly off the screen, whatever the owner's place.
  if (x + width > area.right)
    x = area.right - width;
  if (y + height > area.bottom)
    y = area.bottom - height;
  if (x < area.left)
    x = area.left;
  if (y < area.top)
    y = area.top;
  ::SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

std::string WindowText(HWND window) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return Narrow(text);
}

void SetWindowTextUtf8(HWND window, const std::string& text) {
  ::SetWindowTextW(window, Widen(text).c_str());
}

}  // namespace pelvar::win32::dialog_parts
