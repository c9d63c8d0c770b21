/*
 * Connects the main view to the upload run control. Button and menu handlers run inside Guarded,
 * which turns any std::exception into the general error box so the program goes on. running_
 * mirrors the control's state through the callback Bind installs, and it drives the exit refusal,
 * the settings guard and the tray tip. Run, Stop and auto-send do nothing while control_ is null,
 * so Bind must come before FormCreate for auto-send to start a run. lights_, sent_ and alerts_
 * keep what the view shows.
 */
#include "console/Presenter.h"

#include "console/Guards.h"
#include "console/OperatorBoxes.h"
#include "upload/RunControl.h"

namespace pelvar::console {

Presenter::Presenter(MainView& view, platform::MessageBoxes& boxes, InputBoxes& inputBoxes)
    : view_(view), boxes_(boxes), inputBoxes_(inputBoxes) {}

void Presenter::Bind(upload::RunControl& control) {
  control_ = &control;
  control.onRunStateChanged = [this](bool running) { SetRunning(running); };
  // The callback reports later changes; this call brings the view in line with the state at
  // binding.
  SetRunning(control.IsRunning());
}

template <typename Handler>
void Presenter::Guarded(Handler&& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

void Presenter::ShowError(const std::exception& error) {
  ShowGeneralError(boxes_, error.what());
}

void Presenter::FormCreate(const std::function<bool()>& readAutoSendFlag) {
  Guarded([&] {
    view_.ShowTitle(kApplicationTitle);
    view_.ShowTrayIcon(true);
    SetRunning(false);
    // readAutoSendFlag may be empty; a throw from it ends in the error box.
    if (readAutoSendFlag && readAutoSendFlag() && control_ != nullptr)
      control_->Run();
  });
}

void Presenter::SetRunning(bool running) {
  running_ = running;
  view_.ShowRunState(running);
  UpdateTrayTip();
}

upload::LightColour Presenter::LightOf(upload::Light light) const {
  // Slot 0 holds the relay database light and slot 1 any other light; SetLight uses the same
  // split.
  return lights_[light == upload::Light::kRelayDatabase ? 0 : 1];
}

void Presenter::UpdateTrayTip() {
  view_.ShowTrayTip(alerts_.Tooltip(kApplicationTitle, running_));
}

void Presenter::btnSetClick() {
  Guarded([&] {
    if (SettingsGuard(running_, boxes_, inputBoxes_) && onShowSettings)
      onShowSettings();
  });
}

void Presenter::btnRunClick() {
  Guarded([&] {
    if (control_ != nullptr)
      control_->Run();
  });
}

void Presenter::btnStopClick() {
  Guarded([&] {
    if (control_ != nullptr)
      control_->Stop();
  });
}

void Presenter::btnExitClick() {
  Guarded([&] {
    if (running_) {
      ShowExitRefused(boxes_);
      return;
    }
    view_.RequestClose();
  });
}

void Presenter::popMenuShowClick() {
  view_.ShowWindow();
}

void Presenter::popMenuRefusedClick() {
  Guarded([&] {
    if (onShowRefusedRows)
      onShowRefusedRows();
  });
}

void Presenter::BalloonClicked() {
  if (alerts_.LastBalloonWasRefusal())
    popMenuRefusedClick();
}

bool Presenter::CloseQuery() {
  bool allowed = false;
  // An exception leaves allowed false, so the window stays open.
  Guarded([&] { allowed = CloseCheck(inputBoxes_); });
  return allowed;
}

void Presenter::AppendLogLine(const std::string& text) {
  view_.AppendLogLine(text);
}

void Presenter::ClearLog() {
  view_.ClearLog();
}

int Presenter::LogLineCount() {
  return view_.LogLineCount();
}

void Presenter::SetLight(upload::Light light, upload::LightColour colour) {
  lights_[light == upload::Light::kRelayDatabase ? 0 : 1] = colour;
  view_.ShowLight(light, colour);
}

void Presenter::RaiseSentCounter() {
  // Pre-increment, so the first call shows 1.
  view_.ShowSentCount(++sent_);
}

void Presenter::ShowRemainingTime(int seconds) {
  view_.ShowRemainingTime(seconds);
}

void Presenter::SetRemainingTimeVisible(bool visible) {
  view_.SetRemainingTimeVisible(visible);
}

void Presenter::SetHeaderLabel(const std::string& text) {
  view_.SetHeaderLabel(text);
}

void Presenter::CycleFinished(const upload::CycleOutcome& outcome) {
  // Observed even when balloons are off, so the tip stays current; an empty notifyEnabled counts
  // as on.
  std::optional<std::string> balloon = alerts_.Observe(outcome);
  UpdateTrayTip();
  if (balloon && (!notifyEnabled || notifyEnabled()))
    view_.ShowBalloon(kApplicationTitle, *balloon);
}

}  // namespace pelvar::console
