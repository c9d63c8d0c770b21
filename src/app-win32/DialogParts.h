#pragma once

#include <windows.h>

#include <string>

// What the settings dialog and the password box share: the layout of their
// templates (app.rc) in pixels, their font and their place on the screen.
namespace pelvar::win32::dialog_parts {

// Lays out dialog, made from the DIALOGEX template templateId of the
// program's resources: the template's numbers are read as pixels at 96 dpi,
// not as dialog units, and scaled to the dialog's dpi (gdi::DpiOf) as the
// main window's are. Each control is placed where its rectangle says (a
// width of 0: as wide as its text, plus 4) and then gets the dialog font;
// the client area gets the template's size. Call it from WM_INITDIALOG.
void LayOut(HWND dialog, int templateId);

// "宋体" 9 pt at dpi where that font is installed, the system's message font
// otherwise. Made once for each dpi and kept for the process.
HFONT DialogFont(int dpi);

// Moves window to the centre of over's rectangle (the work area of the
// screen when over is null or minimised), kept inside that work area.
void CenterWindow(HWND window, HWND over);

// A window's text in UTF-8.
std::string WindowText(HWND window);
void SetWindowTextUtf8(HWND window, const std::string& text);

}  // namespace pelvar::win32::dialog_parts
