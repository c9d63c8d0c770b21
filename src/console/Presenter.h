#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "console/InputBox.h"
#include "platform/MessageBox.h"
#include "upload/CycleAlerts.h"
#include "upload/Display.h"

namespace pelvar::upload {
class RunControl;
}

namespace pelvar::console {

// What the presenter asks of a main window: drawing only. Each window
// program implements it over its own controls.
class MainView {
 public:
  virtual ~MainView() = default;

  virtual void ShowTitle(const std::string& title) = 0;
  // Enables btnStop/popMenuStop and disables btnRun/popMenuStar while
  // running; the reverse while idle.
  virtual void ShowRunState(bool running) = 0;
  virtual void ShowSentCount(std::int64_t count) = 0;
  virtual void ShowLight(upload::Light light, upload::LightColour colour) = 0;
  // Adds (shows) or deletes (hides) the tray icon.
  virtual void ShowTrayIcon(bool shown) = 0;
  virtual void ShowTrayTip(const std::string& tip) = 0;
  // A warning balloon at the tray icon, when it has one.
  virtual void ShowBalloon(const std::string& title, const std::string& text) = 0;
  // Shows the window (popMenuShow, a left click on the tray icon).
  virtual void ShowWindow() = 0;
  // Closes as the close box does: the window asks Presenter::CloseQuery and
  // ends the program when it allows.
  virtual void RequestClose() = 0;

  // The log and the fields, as upload::Display describes them.
  virtual void AppendLogLine(const std::string& text) = 0;
  virtual void ClearLog() = 0;
  virtual int LogLineCount() = 0;
  virtual void ShowRemainingTime(int seconds) = 0;
  virtual void SetRemainingTimeVisible(bool visible) = 0;
  virtual void SetHeaderLabel(const std::string& text) = 0;
};

// The main window's behaviour, the same in both window programs: the run
// state, the sent counter, the lights, the tray tip and balloons, what every
// button and menu entry does, the close check, and the wiring to the run
// control, which displays through it. Every handler catches what escapes it
// and shows it in the general error box. Borrows view, boxes and inputBoxes.
class Presenter : public upload::Display {
 public:
  Presenter(MainView& view, platform::MessageBoxes& boxes, InputBoxes& inputBoxes);

  // Run, Stop and Exit's check go to control from now on, and its run state
  // changes are shown. Requires: control displays through this presenter
  // and outlives its use here.
  void Bind(upload::RunControl& control);
  // Shows the settings dialog modally; called after the password matched.
  std::function<void()> onShowSettings;
  // Shows the refused-rows window (the tray menu's "被拒记录").
  std::function<void()> onShowRefusedRows;
  // Whether tray balloons are wanted (the Notify setting); unset: wanted.
  std::function<bool()> notifyEnabled;

  // FormCreate: caption, tray icon, idle controls; then Run when
  // readAutoSendFlag answers true. An error on the way is shown in the
  // general error box and creation goes on.
  void FormCreate(const std::function<bool()>& readAutoSendFlag);

  bool IsRunning() const { return running_; }
  void SetRunning(bool running);
  std::int64_t SentCount() const { return sent_; }
  upload::LightColour LightOf(upload::Light light) const;

  void btnSetClick();
  void btnRunClick();
  void btnStopClick();
  // While running shows the exit refusal; while idle asks the view to close.
  void btnExitClick();
  void popMenuShowClick();
  // The tray menu's "被拒记录".
  void popMenuRefusedClick();
  // A click on the tray balloon: the refusal balloon opens the refused-rows
  // window; the others do nothing.
  void BalloonClicked();
  // The close check at a close request and at the end of the logon session:
  // true when the operator gave today's password. The run state is not
  // looked at.
  bool CloseQuery();
  // Shows the general error box for error.
  void ShowError(const std::exception& error);

  // upload::Display.
  void AppendLogLine(const std::string& text) override;
  void ClearLog() override;
  int LogLineCount() override;
  void SetLight(upload::Light light, upload::LightColour colour) override;
  void RaiseSentCounter() override;
  void ShowRemainingTime(int seconds) override;
  void SetRemainingTimeVisible(bool visible) override;
  void SetHeaderLabel(const std::string& text) override;
  // Updates the tray tip and raises the tray balloon when the cycles call
  // for it (see upload::CycleAlerts) and notifyEnabled allows.
  void CycleFinished(const upload::CycleOutcome& outcome) override;
  bool ShowsPendingRows() const override { return true; }

 private:
  template <typename Handler>
  void Guarded(Handler&& handler);
  void UpdateTrayTip();

  MainView& view_;
  platform::MessageBoxes& boxes_;
  InputBoxes& inputBoxes_;
  upload::RunControl* control_ = nullptr;
  bool running_ = false;
  std::int64_t sent_ = 0;
  upload::LightColour lights_[2] = {upload::LightColour::kGray, upload::LightColour::kGray};
  upload::CycleAlerts alerts_;
};

}  // namespace pelvar::console
