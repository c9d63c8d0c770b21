#include "app-win32/DialogParts.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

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

struct TemplateItem {
  int id;
  int x, y, width, height;
};

struct DialogTemplate {
  int width = 0;
  int height = 0;
  std::vector<TemplateItem> items;
};

// Past a menu, class or text field of a template: none (0), a number
// (0xFFFF and one WORD) or a text ended by 0.
const WORD* SkipField(const WORD* at) {
  if (*at == 0xFFFF)
    return at + 2;
  while (*at != 0)
    ++at;
  return at + 1;
}

const WORD* AlignedToDword(const WORD* at) {
  return reinterpret_cast<const WORD*>((reinterpret_cast<uintptr_t>(at) + 3) & ~uintptr_t{3});
}

short ShortAt(const WORD* at) {
  short value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The rectangles of a DIALOGEX template (DLGTEMPLATEEX and its
// DLGITEMTEMPLATEEX entries), as numbers.
DialogTemplate ReadTemplate(int templateId) {
  HMODULE module = ::GetModuleHandleW(nullptr);
  HRSRC found = ::FindResourceW(module, MAKEINTRESOURCEW(templateId), RT_DIALOG);
  const auto* at = found == nullptr
                       ? nullptr
                       : static_cast<const WORD*>(::LockResource(::LoadResource(module, found)));
  DialogTemplate layout;
  if (at == nullptr || at[1] != 0xFFFF)
    return layout;
  DWORD style;
  std::memcpy(&style, at + 6, sizeof style);
  const int count = at[8];
  layout.width = ShortAt(at + 11);
  layout.height = ShortAt(at + 12);
  at = SkipField(SkipField(SkipField(at + 13)));  // menu, class, caption
  if ((style & DS_SETFONT) != 0)
    at = SkipField(at + 3);  // size, weight, italic and charset, face
  for (int i = 0; i < count; ++i) {
    // helpID, exStyle, style, x, y, cx, cy, id; then class, text and the
    // length of the creation data that follows.
    at = AlignedToDword(at);
    DWORD id;
    std::memcpy(&id, at + 10, sizeof id);
    layout.items.push_back(
        {static_cast<int>(id), ShortAt(at + 6), ShortAt(at + 7), ShortAt(at + 8), ShortAt(at + 9)});
    at = SkipField(SkipField(at + 12));
    at = reinterpret_cast<const WORD*>(reinterpret_cast<const BYTE*>(at + 1) + *at);
  }
  return layout;
}

}  // namespace

HFONT DialogFont(int dpi) {
  // One per dpi met, as few as the machine has screen scales.
  static std::map<int, gdi::Font> fonts;
  gdi::Font& font = fonts[dpi];
  if (font.get() == nullptr)
    font.reset(MakeDialogFont(dpi));
  return font.get();
}

void LayOut(HWND dialog, int templateId) {
  const int dpi = gdi::DpiOf(dialog);
  HFONT font = DialogFont(dpi);
  auto scaled = [dpi](int pixels) { return gdi::Scale(pixels, dpi); };
  const DialogTemplate layout = ReadTemplate(templateId);
  for (const TemplateItem& item : layout.items) {
    HWND control = ::GetDlgItem(dialog, item.id);
    int width = item.width;
    if (width == 0) {
      wchar_t text[256] = {};
      const int length = ::GetWindowTextW(control, text, 256);
      width = ::MulDiv(gdi::TextWidth(font, text, length), 96, dpi) + 4;
    }
    // Placed before the font comes: an edit control fits its margins to
    // its width when it gets its font.
    ::SetWindowPos(control, nullptr, scaled(item.x), scaled(item.y), scaled(width),
                   scaled(item.height), SWP_NOZORDER | SWP_NOACTIVATE);
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  RECT frame{0, 0, scaled(layout.width), scaled(layout.height)};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongW(dialog, GWL_EXSTYLE)));
  ::SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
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
