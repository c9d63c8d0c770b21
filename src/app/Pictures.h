#pragma once

#include <QIcon>
#include <QPixmap>

namespace pelvar::app {

// The pictures of the operator console, loaded from the image files both
// window programs share (src/console/pictures, built in as :/pictures).

// Round lamps of 20 x 20 pixels on a transparent background.
QPixmap GrayLamp();
QPixmap GreenLamp();
QPixmap RedLamp();

// The program's main icon: the window's and the tray icon's picture.
QIcon ProgramIcon();

// The 32 x 32 decorative picture of the heading area.
QPixmap DecorationPixmap();

// Button pictures of 16 x 16 pixels; QIcon draws a disabled button's greyed
// form by itself.
QIcon SettingsButtonIcon();
QIcon RunButtonIcon();
QIcon StopButtonIcon();
QIcon ExitButtonIcon();

}  // namespace pelvar::app
