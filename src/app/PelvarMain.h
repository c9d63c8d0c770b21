#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>

#include "app/QtScanTimer.h"
#include "console/InputBox.h"
#include "console/Presenter.h"
#include "platform/MessageBox.h"

class QAction;
class QMenu;
class QSessionManager;
class QSystemTrayIcon;

namespace Ui {
class TfrmPelvarMain;
}

namespace pelvar::app {

// The main window frmPelvarMain: the operator's view over its widgets, the
// tray icon with its menu PopupMenu and the scan timer Timer1. What its
// buttons, menu and tray do is decided by its console::Presenter, which the
// run control displays through; the window draws and forwards.
class TfrmPelvarMain : public QWidget, public console::MainView {
  Q_OBJECT

 public:
  // Builds the window hidden, with empty log, gray lights, counter "0",
  // remaining time hidden and Stop disabled. Borrows boxes and inputBoxes.
  TfrmPelvarMain(platform::MessageBoxes& boxes, console::InputBoxes& inputBoxes,
                 QWidget* parent = nullptr);
  // FormDestroy: the tray icon goes with the window.
  ~TfrmPelvarMain() override;

  console::Presenter& Presenter() { return presenter_; }
  QtScanTimer& Timer1() { return *timer1_; }
  QSystemTrayIcon& TrayIcon() { return *trayIcon_; }
  QMenu& PopupMenu() { return *popupMenu_; }

  // console::MainView.
  void ShowTitle(const std::string& title) override;
  void ShowRunState(bool running) override;
  void ShowSentCount(std::int64_t count) override;
  void ShowLight(upload::Light light, upload::LightColour colour) override;
  void ShowTrayIcon(bool shown) override;
  void ShowTrayTip(const std::string& tip) override;
  void ShowBalloon(const std::string& title, const std::string& text) override;
  void ShowWindow() override;
  void RequestClose() override;
  void AppendLogLine(const std::string& text) override;
  void ClearLog() override;
  int LogLineCount() override;
  void ShowRemainingTime(int seconds) override;
  void SetRemainingTimeVisible(bool visible) override;
  void SetHeaderLabel(const std::string& text) override;

 signals:
  // The close check allowed the window to close: the program ends.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ApplyLook();
  void PlaceCaptionLabels();
  void BuildTray();
  void HideToTray();
  void CommitDataRequest(QSessionManager& manager);
  qreal LogTextWidth() const;

  std::unique_ptr<Ui::TfrmPelvarMain> ui_;
  console::Presenter presenter_;
  QtScanTimer* timer1_;
  QSystemTrayIcon* trayIcon_;
  QMenu* popupMenu_;
  QAction* popMenuStar_;
  QAction* popMenuStop_;
  bool logHasLines_ = false;
};

}  // namespace pelvar::app
