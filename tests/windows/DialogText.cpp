// dialog-text.exe: what an operator reads in the desktop's dialogs, for the
// end-to-end test under Wine, whose X windows carry only captions. Prints one
// line per shown dialog (message boxes, the input box, the settings): its
// caption, then the text of each control, tab-separated, in UTF-8.
//   dialog-text.exe --list CAPTION: a line per row of the list in the shown
//     window CAPTION: the screen point of the row's middle ("x y"), then the
//     text of each column, tab-separated.
//   dialog-text.exe --where CAPTION TEXT: the screen point ("x y") of the
//     middle of the control TEXT in the shown window CAPTION.
#include <windows.h>

#include <commctrl.h>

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

HWND ShownWindow(const wchar_t* caption) {
  HWND window = nullptr;
  while ((window = ::FindWindowExW(nullptr, window, nullptr, caption)) != nullptr) {
    if (::IsWindowVisible(window))
      return window;
  }
  return nullptr;
}

struct Found {
  const wchar_t* text;
  const wchar_t* type;
  HWND control;
};

BOOL CALLBACK FindControl(HWND control, LPARAM found) {
  auto* wanted = reinterpret_cast<Found*>(found);
  wchar_t type[64] = {};
  ::GetClassNameW(control, type, 64);
  if ((wanted->text != nullptr && TextOf(control) == wanted->text) ||
      (wanted->type != nullptr && std::wcscmp(type, wanted->type) == 0)) {
    wanted->control = control;
    return FALSE;
  }
  return TRUE;
}

void PrintPoint(RECT rect) {
  std::printf("%ld %ld", (rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
}

// A list view's items live in its own process: the requests and their
// answers go through memory allocated there.
int PrintList(HWND window) {
  Found found{nullptr, WC_LISTVIEWW, nullptr};
  ::EnumChildWindows(window, FindControl, reinterpret_cast<LPARAM>(&found));
  if (found.control == nullptr)
    return 1;
  HWND list = found.control;
  const int columns = static_cast<int>(::SendMessageW(
      reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMCOUNT, 0, 0));
  DWORD processId = 0;
  ::GetWindowThreadProcessId(list, &processId);
  HANDLE process =
      ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
  if (process == nullptr)
    return 1;
  constexpr int kTextMax = 1024;
  struct Shared {
    LVITEMW item;
    RECT rect;
    wchar_t text[kTextMax];
  };
  auto* remote = static_cast<Shared*>(
      ::VirtualAllocEx(process, nullptr, sizeof(Shared), MEM_COMMIT, PAGE_READWRITE));
  const int count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
  for (int index = 0; index < count; ++index) {
    Shared local{};
    local.rect.left = LVIR_LABEL;
    ::WriteProcessMemory(process, &remote->rect, &local.rect, sizeof local.rect, nullptr);
    ::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(index),
                   reinterpret_cast<LPARAM>(&remote->rect));
    ::ReadProcessMemory(process, &remote->rect, &local.rect, sizeof local.rect, nullptr);
    ::MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&local.rect), 2);
    PrintPoint(local.rect);
    std::wstring line;
    for (int column = 0; column < columns; ++column) {
      local.item.iSubItem = column;
      local.item.pszText = remote->text;
      local.item.cchTextMax = kTextMax;
      ::WriteProcessMemory(process, &remote->item, &local.item, sizeof local.item, nullptr);
      ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(index),
                     reinterpret_cast<LPARAM>(&remote->item));
      ::ReadProcessMemory(process, remote->text, local.text, sizeof local.text, nullptr);
      local.text[kTextMax - 1] = L'\0';
      line += L"\t";
      line += local.text;
    }
    std::printf("%s\n", Utf8(line).c_str());
  }
  ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
  ::CloseHandle(process);
  return 0;
}

int PrintWhere(HWND window, const wchar_t* text) {
  Found found{text, nullptr, nullptr};
  ::EnumChildWindows(window, FindControl, reinterpret_cast<LPARAM>(&found));
  if (found.control == nullptr)
    return 1;
  RECT rect{};
  ::GetWindowRect(found.control, &rect);
  PrintPoint(rect);
  std::printf("\n");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc >= 3 && std::wcscmp(argv[1], L"--list") == 0) {
    HWND window = ShownWindow(argv[2]);
    return window != nullptr ? PrintList(window) : 1;
  }
  if (argc >= 4 && std::wcscmp(argv[1], L"--where") == 0) {
    HWND window = ShownWindow(argv[2]);
    return window != nullptr ? PrintWhere(window, argv[3]) : 1;
  }
  ::EnumWindows(PrintDialog, 0);
  return 0;
}
