/*
 * Runs the three message loops over one Dispatch, which gives dialogWindow the first chance at
 * each message through IsDialogMessage and otherwise translates and dispatches it.
 * ProcessPendingMessages drains the queue without waiting. RunMessageLoop waits until WM_QUIT.
 * RunModalLoop waits until done() holds, and posts WM_QUIT again so the outer loop also ends.
 */
#include "app-win32/MessagePump.h"

namespace pelvar::win32 {
namespace {

void Dispatch(HWND dialogWindow, MSG& message) {
  // IsWindow makes a destroyed dialog's handle fall through to normal dispatch.
  if (dialogWindow != nullptr && ::IsWindow(dialogWindow) &&
      ::IsDialogMessageW(dialogWindow, &message))
    return;
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

}  // namespace

bool ProcessPendingMessages(HWND dialogWindow) {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    Dispatch(dialogWindow, message);
  }
  return true;
}

int RunMessageLoop(HWND dialogWindow) {
  MSG message;
  // GetMessageW returns -1 on failure, which ends the loop here as well.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0)
    Dispatch(dialogWindow, message);
  return static_cast<int>(message.wParam);
}

bool RunModalLoop(HWND dialogWindow, const std::function<bool()>& done) {
  MSG message;
  while (!done()) {
    const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      ::PostQuitMessage(static_cast<int>(message.wParam));
      return false;
    }
    // On failure the loop ends and true is returned, the same result as when done() holds.
    if (got < 0)
      break;
    Dispatch(dialogWindow, message);
  }
  return true;
}

}  // namespace pelvar::win32
