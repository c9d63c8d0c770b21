#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app-win32/Gdi.h"
#include "app-win32/Win32ScanTimer.h"
#include "console/InputBox.h"
#include "console/Presenter.h"
#include "platform/MessageBox.h"

namespace pelvar::win32 {

// The tray icon's callback message.
inline constexpr UINT kTrayMessage = WM_USER + 100;

// The main window frmPelvarMain on Windows: the operator's view over its
// controls, the tray icon with its menu PopupMenu and the scan timer Timer1.
// What its buttons, menu and tray do is decided by its console::Presenter,
// which the run control displays through; the window draws and forwards.
// Lives on the thread that made it, which must dispatch its messages.
class TfrmPelvarMain : public console::MainView {
 public:
  // Creates the window hidden, with empty log, gray lights, counter "0",
  // remaining time hidden and Stop disabled. Borrows boxes and inputBoxes.
  // Throws Error when the window cannot be created.
  TfrmPelvarMain(platform::MessageBoxes& boxes, console::InputBoxes& inputBoxes);
  // FormDestroy: the tray icon goes with the window.
  ~TfrmPelvarMain() override;
  TfrmPelvarMain(const TfrmPelvarMain&) = delete;
  TfrmPelvarMain& operator=(const TfrmPelvarMain&) = delete;

  HWND Handle() const { return window_.get(); }
  console::Presenter& Presenter() { return presenter_; }
  Win32ScanTimer& Timer1() { return timer1_; }
  HMENU PopupMenu() const { return popupMenu_; }
  // A control by its name ("btnRun", "memoLog", "igGray", ...); nullptr for
  // a name the window does not have.
  HWND Control(const std::string& name) const;
  // The tray icon's tip as last given to the shell.
  const std::string& TrayTip() const { return trayTip_; }
  bool TrayIconAdded() const { return trayAdded_; }

  // The close check allowed the window to close: the program ends.
  std::function<void()> onClosed;
  // A close request (close box, Alt+F4, Exit): the close check, then the
  // window hides and onClosed runs. True when it closed.
  bool Close();

  // console::MainView.
  void ShowTitle(const std::string& title) override;
  void ShowRunState(bool running) override;
  void ShowSentCount(std::int64_t count) override;
  void ShowLight(upload::Light light, upload::LightColour colour) override;
  // Adds or deletes the tray icon; the shell's answer is ignored.
  void ShowTrayIcon(bool shown) override;
  void ShowTrayTip(const std::string& tip) override;
  void ShowBalloon(const std::string& title, const std::string& text) override;
  void ShowWindow() override;
  void RequestClose() override { Close(); }
  void AppendLogLine(const std::string& text) override;
  void ClearLog() override;
  int LogLineCount() override;
  void ShowRemainingTime(int seconds) override;
  void SetRemainingTimeVisible(bool visible) override;
  void SetHeaderLabel(const std::string& text) override;

 private:
  struct Controls;
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void MakeLook();
  void Layout();
  // One handler for each message the window answers itself.
  void OnCommand(int id);
  void OnTrayMessage(LPARAM lParam);
  void OnTaskbarCreated();
  bool OnSysCommand(WPARAM command);  // false: the default handling
  void OnEndSession(bool ending);
  HBRUSH OnCtlColorStatic(HDC dc, HWND control);  // null: the default colours
  void OnPaint();
  void OnDpiChanged(int dpi, const RECT& suggested);
  void HideToTray();
  int Scale(int pixels) const;

  console::Presenter presenter_;
  gdi::Window window_;
  std::unique_ptr<Controls> controls_;
  std::map<std::string, HWND> byName_;
  gdi::Menu trayMenu_;
  HMENU popupMenu_ = nullptr;  // trayMenu_'s popup
  Win32ScanTimer timer1_;
  std::string trayTip_;
  bool trayAdded_ = false;
  UINT taskbarCreated_ = 0;
  int dpi_ = 96;
};

}  // namespace pelvar::win32
