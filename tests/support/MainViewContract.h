#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/Presenter.h"

namespace pelvar::test {

// Reads back from one window program's main window what the view contract
// looks at, by the controls' names.
class MainViewProbe {
 public:
  virtual ~MainViewProbe() = default;
  virtual console::MainView& View() = 0;
  virtual bool Enabled(const char* name) = 0;
  virtual bool Visible(const char* name) = 0;
  virtual std::string Text(const char* name) = 0;
  // Whether the lamp target shows the picture of holder.
  virtual bool ShowsLamp(const char* target, const char* holder) = 0;
  virtual std::string Title() = 0;
  virtual std::string TrayTip() = 0;
  virtual bool TrayIconShown() = 0;
  virtual bool WindowShown() = 0;
};

// What the presenter relies on of every window: each call shows what it
// says on the named controls. Run against both window programs.
inline void CheckMainViewContract(MainViewProbe& probe) {
  console::MainView& view = probe.View();
  for (bool running : {true, false}) {
    view.ShowRunState(running);
    EXPECT_EQ(probe.Enabled("btnStop"), running);
    EXPECT_EQ(probe.Enabled("popMenuStop"), running);
    EXPECT_EQ(probe.Enabled("btnRun"), !running);
    EXPECT_EQ(probe.Enabled("popMenuStar"), !running);
  }
  view.ShowSentCount(12345);
  EXPECT_EQ(probe.Text("leSendCount"), "12345");
  view.ShowLight(upload::Light::kRelayDatabase, upload::LightColour::kGreen);
  view.ShowLight(upload::Light::kConnection, upload::LightColour::kRed);
  EXPECT_TRUE(probe.ShowsLamp("igDbStatus", "igGreen"));
  EXPECT_TRUE(probe.ShowsLamp("igConnectStatus", "igRed"));
  view.ShowLight(upload::Light::kConnection, upload::LightColour::kGray);
  EXPECT_TRUE(probe.ShowsLamp("igConnectStatus", "igGray"));

  view.SetRemainingTimeVisible(true);
  view.ShowRemainingTime(59);
  EXPECT_TRUE(probe.Visible("leWtRemainTime"));
  EXPECT_EQ(probe.Text("leWtRemainTime"), "59");
  view.SetRemainingTimeVisible(false);
  EXPECT_FALSE(probe.Visible("leWtRemainTime"));
  view.SetHeaderLabel("演示检测站");
  EXPECT_EQ(probe.Text("Label2"), "演示检测站");
  view.SetHeaderLabel("");
  EXPECT_EQ(probe.Text("Label2"), "");

  view.ShowTitle("检测监管数据上传【V2.0.2】");
  EXPECT_EQ(probe.Title(), "检测监管数据上传【V2.0.2】");
  view.ShowTrayIcon(true);
  EXPECT_TRUE(probe.TrayIconShown());
  view.ShowTrayTip("t\n正在上传");
  EXPECT_EQ(probe.TrayTip(), "t\n正在上传");
  EXPECT_FALSE(probe.WindowShown());
  view.ShowWindow();
  EXPECT_TRUE(probe.WindowShown());
}

}  // namespace pelvar::test
