#include "app-win32/Win32InputBoxes.h"

#include <windows.h>

#include <string>

#include "app-win32/DialogParts.h"
#include "app-win32/resource.h"
#include "platform/WindowsText.h"

namespace pelvar::win32 {
namespace {

namespace parts = dialog_parts;

struct Box {
  std::wstring caption;
  std::wstring prompt;
  std::string answer;
};

INT_PTR CALLBACK InputBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* box = reinterpret_cast<Box*>(lParam);
      ::SetWindowLongPtrW(window, DWLP_USER, lParam);
      ::SetWindowTextW(window, box->caption.c_str());
      ::SetDlgItemTextW(window, IDC_BOX_PROMPT, box->prompt.c_str());
      parts::LayOut(window, IDD_PASSWORD_BOX);
      HWND field = ::GetDlgItem(window, IDC_BOX_FIELD);
      ::SendMessageW(field, EM_LIMITTEXT, 255, 0);
      ::SendMessageW(window, DM_SETDEFID, IDOK, 0);
      // Centred on the screen, not on the owner: the main window is usually
      // hidden.
      parts::CenterWindow(window, nullptr);
      ::SetForegroundWindow(window);
      ::SetFocus(field);
      return FALSE;  // the focus is set
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) {
        auto* box = reinterpret_cast<Box*>(::GetWindowLongPtrW(window, DWLP_USER));
        box->answer = parts::WindowText(::GetDlgItem(window, IDC_BOX_FIELD));
        ::EndDialog(window, IDOK);
        return TRUE;
      }
      if (LOWORD(wParam) == IDCANCEL) {
        ::EndDialog(window, IDCANCEL);
        return TRUE;
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

std::string Win32InputBoxes::InputBox(const std::string& caption, const std::string& prompt) {
  Box box{platform::windows_text::Widen(caption), platform::windows_text::Widen(prompt),
          std::string()};
  const INT_PTR result =
      ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_PASSWORD_BOX), owner_,
                        InputBoxProc, reinterpret_cast<LPARAM>(&box));
  return result == IDOK ? box.answer : std::string();
}

}  // namespace pelvar::win32
