#include "app/Pictures.h"

#include <QString>

// The resources sit in a static library: registered by hand before first use.
// Outside any namespace, where Q_INIT_RESOURCE finds the registration.
static void LoadResources() {
  static const bool loaded = [] {
    Q_INIT_RESOURCE(pictures);
    return true;
  }();
  (void)loaded;
}

namespace pelvar::app {
namespace {

QString Path(const char* name) {
  LoadResources();
  return QStringLiteral(":/pictures/") + QLatin1String(name);
}

// The first picture of the file: the one drawn for 96 DPI.
QPixmap Pixmap(const char* name) {
  return QPixmap(Path(name));
}

// Every size the file holds.
QIcon Icon(const char* name) {
  return QIcon(Path(name));
}

}  // namespace

QPixmap GrayLamp() {
  return Pixmap("lamp-gray.ico");
}
QPixmap GreenLamp() {
  return Pixmap("lamp-green.ico");
}
QPixmap RedLamp() {
  return Pixmap("lamp-red.ico");
}
QIcon ProgramIcon() {
  return Icon("program.ico");
}
QPixmap DecorationPixmap() {
  return Pixmap("decoration.ico");
}
QIcon SettingsButtonIcon() {
  return Icon("button-settings.ico");
}
QIcon RunButtonIcon() {
  return Icon("button-run.ico");
}
QIcon StopButtonIcon() {
  return Icon("button-stop.ico");
}
QIcon ExitButtonIcon() {
  return Icon("button-exit.ico");
}

}  // namespace pelvar::app
