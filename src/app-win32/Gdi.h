#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <utility>

// What the main window and the dialogs draw with: owners of GDI objects and
// window handles, the dots-per-inch of a window, the font face, and the
// measures of text. One DPI scheme for every window: each is laid out in
// pixels at 96 dpi, scaled to the dpi of the window itself.
namespace pelvar::win32::gdi {

// Owns one handle and frees it with Free; movable, not copyable.
template <typename Handle, typename Free>
class Owned {
 public:
  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  ~Owned() { reset(); }
  Owned(Owned&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other)
      reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  Handle get() const { return handle_; }
  void reset(Handle handle = nullptr) {
    if (handle_ != nullptr)
      Free{}(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = nullptr;
};

struct DeleteGdiObject {
  void operator()(HGDIOBJ object) const { ::DeleteObject(object); }
};
struct DestroyIconHandle {
  void operator()(HICON icon) const { ::DestroyIcon(icon); }
};
struct DestroyWindowHandle {
  void operator()(HWND window) const { ::DestroyWindow(window); }
};
struct DestroyMenuHandle {
  void operator()(HMENU menu) const { ::DestroyMenu(menu); }
};

using Font = Owned<HFONT, DeleteGdiObject>;
using Brush = Owned<HBRUSH, DeleteGdiObject>;
using Icon = Owned<HICON, DestroyIconHandle>;
using Window = Owned<HWND, DestroyWindowHandle>;
using Menu = Owned<HMENU, DestroyMenuHandle>;

// A device context of window (the screen when null) for one scope.
class WindowDc {
 public:
  explicit WindowDc(HWND window = nullptr) : window_(window), dc_(::GetDC(window)) {}
  ~WindowDc() { ::ReleaseDC(window_, dc_); }
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// object selected into dc for one scope.
class Selected {
 public:
  Selected(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
  ~Selected() { ::SelectObject(dc_, previous_); }
  Selected(const Selected&) = delete;
  Selected& operator=(const Selected&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// The dpi of window where Windows tells it per window (10 version 1607 and
// later), else the system's; 96 when neither is known.
int DpiOf(HWND window);

// pixels at 96 dpi at the given dpi.
int Scale(int pixels, int dpi);

// Whether a font family of that face is installed.
bool FontInstalled(const wchar_t* face);

// "宋体" where the machine has it, else the first of its stand-ins that
// carries Chinese glyphs ("宋体" when it has none of them).
const wchar_t* ChineseFace();

// A font of ChineseFace() pixels high at 96 dpi, scaled to dpi.
Font ChineseFont(int pixels, int dpi, bool bold = false);

// Registers the window class className with proc (once) and creates a
// top-level window of it, hidden, in pixels at 96 dpi (x and y may be
// CW_USEDEFAULT) scaled to the dpi of the monitor it lands on, which dpi
// receives. self reaches proc in WM_NCCREATE's CREATESTRUCTW. Throws Error
// naming what when the window cannot be created.
Window CreateTopLevel(const wchar_t* className, WNDPROC proc, const std::wstring& caption, RECT at,
                      void* self, const char* what, int& dpi);

// The extent of a control's text in its font; the height is the font's line
// height, as an autosized label has.
SIZE TextSize(HWND control);

// The width of text in font on the screen, in pixels.
int TextWidth(HFONT font, const wchar_t* text, int length);

// The line height of font.
int FontHeight(HFONT font);

}  // namespace pelvar::win32::gdi
