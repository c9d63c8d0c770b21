#pragma once

#include <windows.h>

#include <functional>

namespace pelvar::win32 {

// Dispatches every message waiting for this thread, the main window's
// keyboard navigation included (IsDialogMessage on dialogWindow when it is
// set), and returns. Returns false when the program was told to end
// (WM_QUIT): the request is posted again for the message loop, which ends
// once the caller has unwound.
bool ProcessPendingMessages(HWND dialogWindow);

// The message loop of the program: runs until WM_QUIT, returns its code.
int RunMessageLoop(HWND dialogWindow);

// The message loop of a modeless window shown as modal (dialogWindow gets
// its keyboard navigation): dispatches until done() is true after a
// message. Returns false when the program was told to end (WM_QUIT), which
// is posted again for the program's loop.
bool RunModalLoop(HWND dialogWindow, const std::function<bool()>& done);

}  // namespace pelvar::win32
