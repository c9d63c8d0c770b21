/*
 * Supplies the Windows system side of the paths: the journal below the ProgramData known folder
 * (C:\ProgramData when that lookup fails), the temp directory as the runtime folder, and the
 * executable's path as UTF-8.
 */
#include <shlobj.h>
#include <windows.h>

#include <system_error>

#include "platform/Paths.h"
#include "platform/PathsSystem.h"
#include "platform/WindowsText.h"

namespace pelvar::platform {

std::filesystem::path paths_system::JournalBaseFolder() {
  // Under ProgramData rather than Program Files: an operator's standard
  // account may be given the right to write there.
  wchar_t* programData = nullptr;
  std::filesystem::path base = L"C:\\ProgramData";
  if (::SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &programData) == S_OK)
    base = programData;
  ::CoTaskMemFree(programData);
  // The empty last element gives the path the trailing separator that PathsSystem.h promises.
  return base / L"Pelvar" / L"journal" / L"";
}

std::filesystem::path paths_system::RuntimeFolder() {
  std::error_code ec;
  // Empty when the temp directory cannot be found.
  return std::filesystem::temp_directory_path(ec);
}

std::string ExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0)
      return {};
    // A length equal to the buffer size may mean a cut-off path, so the buffer doubles (260 to 520
    // characters) and the call is repeated.
    if (length < path.size()) {
      path.resize(length);
      return windows_text::Narrow(path);
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace pelvar::platform
