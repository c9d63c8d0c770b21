#pragma once

#include <windows.h>

#include <string>

#include "app-win32/Gdi.h"
#include "app-win32/resource.h"

namespace pelvar::win32 {

// The window code's resources (app.rc) of the running program.

// A new icon of picture id (IDI_*) at size x size pixels, taken from the
// file's nearest size; the caller destroys it with DestroyIcon.
HICON LoadPicture(int id, int size);

// Gives window the program's picture at the system's small and large icon
// sizes, kept in small and large (whose earlier icons are freed after).
void SetProgramIcons(HWND window, gdi::Icon& small, gdi::Icon& large);

// The text id (IDS_*); empty when there is none.
std::wstring LoadText(UINT id);

// A new tray menu (the popup of IDR_TRAY_MENU) as a menu bar holding it;
// the caller destroys the bar, which destroys the popup.
HMENU LoadTrayMenu();

}  // namespace pelvar::win32
