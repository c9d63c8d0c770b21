// dialog-text.exe: what an operator reads in the desktop's dialogs, for the
// end-to-end test under Wine, whose X windows carry only captions. Prints one
// line per shown dialog (message boxes, the input box, the settings): its
// caption, then the text of each control, tab-separated, in UTF-8.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                        nullptr, nullptr);
  return bytes;
}

// WM_GETTEXT, since GetWindowText reads no control of another process.
std::wstring TextOf(HWND window) {
  wchar_t text[1024] = {};
  ::SendMessageW(window, WM_GETTEXT, sizeof text / sizeof text[0], reinterpret_cast<LPARAM>(text));
  return text;
}

BOOL CALLBACK AddControl(HWND control, LPARAM line) {
  *reinterpret_cast<std::wstring*>(line) += L"\t" + TextOf(control);
  return TRUE;
}

BOOL CALLBACK PrintDialog(HWND window, LPARAM) {
  wchar_t type[32] = {};
  ::GetClassNameW(window, type, 32);
  if (!::IsWindowVisible(window) || std::wcscmp(type, L"#32770") != 0)
    return TRUE;
  std::wstring line = TextOf(window);
  ::EnumChildWindows(window, AddControl, reinterpret_cast<LPARAM>(&line));
  std::printf("%s\n", Utf8(line).c_str());
  return TRUE;
}

}  // namespace

int main() {
  ::EnumWindows(PrintDialog, 0);
  return 0;
}
