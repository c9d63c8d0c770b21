/*
 * Converts between UTF-8 and UTF-16 with the Windows code-page calls, and turns system error codes
 * into UTF-8 text. Each conversion makes a first call that only measures the result, then converts
 * into a string of exactly that length. Because the sizes are passed explicitly, no terminator is
 * counted or written.
 */
#include <windows.h>

#include "platform/WindowsText.h"

namespace pelvar::platform::windows_text {

std::wstring Widen(const std::string& utf8) {
  if (utf8.empty())
    return {};
  const int size = static_cast<int>(utf8.size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  if (wide.empty())
    return {};
  const int size = static_cast<int>(wide.size());
  const int length =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, utf8.data(), length, nullptr, nullptr);
  return utf8;
}

std::string SystemErrorText(unsigned long error) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(buffer, length) : std::wstring();
  if (buffer != nullptr)
    ::LocalFree(buffer);
  // System messages end in CR LF, which is trimmed here together with trailing spaces.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
    text.pop_back();
  // When the system has no text for the code, 12345 for example gives "error 12345".
  return text.empty() ? "error " + std::to_string(error) : Narrow(text);
}

}  // namespace pelvar::platform::windows_text
