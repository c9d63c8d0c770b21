#include "console/Presenter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "config/SettingsStore.h"
#include "console/AccessPassword.h"
#include "console/OperatorBoxes.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "support/LoopbackPorts.h"
#include "support/RecordingMessageBoxes.h"
#include "support/TempPrefix.h"
#include "text/Error.h"
#include "upload/RunControl.h"
#include "upload/ScanTimer.h"

namespace pelvar::console {
namespace {

const text::DateTime kNoon{2026, 12, 9, 12, 0, 0, 0};
constexpr const char* kTitle = "检测监管数据上传【V2.0.2】";

// Records what the presenter draws.
struct FakeView : MainView {
  void ShowTitle(const std::string& text) override { title = text; }
  void ShowRunState(bool on) override { running = on; }
  void ShowSentCount(std::int64_t count) override { sent = count; }
  void ShowLight(upload::Light, upload::LightColour) override {}
  void ShowTrayIcon(bool shown) override { tray = shown; }
  void ShowTrayTip(const std::string& text) override { tip = text; }
  void ShowBalloon(const std::string&, const std::string& text) override {
    balloons.push_back(text);
  }
  void ShowWindow() override { shown = true; }
  void RequestClose() override { ++closeRequests; }
  void AppendLogLine(const std::string&) override {}
  void ClearLog() override {}
  int LogLineCount() override { return 0; }
  void ShowRemainingTime(int) override {}
  void SetRemainingTimeVisible(bool) override {}
  void SetHeaderLabel(const std::string& text) override { header = text; }

  std::string title, tip, header;
  bool running = true, tray = false, shown = false;
  std::int64_t sent = 0;
  int closeRequests = 0;
  std::vector<std::string> balloons;
};

class AnsweringInputBoxes : public InputBoxes {
 public:
  std::string InputBox(const std::string& caption, const std::string& prompt) override {
    asked.push_back(caption + "|" + prompt);
    return answer ? answer() : std::string();
  }
  std::function<std::string()> answer;
  std::vector<std::string> asked;
};

// Never fires: the test ticks nothing.
class ManualTimer : public upload::ScanTimer {
 public:
  void SetInterval(int milliseconds) override { interval_ = milliseconds; }
  int Interval() const override { return interval_; }
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool Enabled() const override { return enabled_; }

 private:
  int interval_ = 0;
  bool enabled_ = false;
};

struct Fixture {
  Fixture() {
    prefix.MakeJournalBase();
    // An offset kept in the prefix; never the machine's clock.
    if (platform::IsRealMachine())
      std::abort();
    platform::SetLocalTime(kNoon);
  }
  void WriteSettings() {
    char port[16];
    std::snprintf(port, sizeof port, "%08x", pelvar::testing::ClosedLoopbackPort());
    prefix.WriteRegistry(
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZIRODU\\DAVIV]\r\n"
        "\"Dwbh\"=\"zq01\"\r\n\"RemoteHost\"=\"127.0.0.1\"\r\n\"RemotePort\"=dword:" +
        std::string(port) +
        "\r\n\"ScanTime\"=dword:0000003c\r\n\"IsAutoSend\"=dword:00000000\r\n"
        "\"DBType\"=\"MySQL\"\r\n\"DBHost\"=\"127.0.0.1\"\r\n\"DBName\"=\"DAVIV\"\r\n"
        "\"DBUser\"=\"\"\r\n\"DBPasswd\"=\"\"\r\n\"DBPort\"=dword:00000cea\r\n\r\n");
  }

  test::TempPrefix prefix;
  test::RecordingMessageBoxes boxes;
  AnsweringInputBoxes inputs;
  FakeView view;
  Presenter presenter{view, boxes, inputs};
  ManualTimer timer;
  config::SettingsStore store;
  upload::RunControl control{presenter, boxes, timer, [] {}, store};
};

TEST(Presenter, RunStateFollowsTheRunControlAndGuardsSettingsAndExit) {
  Fixture f;
  f.presenter.Bind(f.control);
  int settingsShown = 0;
  f.presenter.onShowSettings = [&] { ++settingsShown; };

  // Autostart without settings: the store's box, start-up goes on idle.
  f.presenter.FormCreate([] { return true; });
  EXPECT_EQ(f.view.title, kTitle);
  EXPECT_TRUE(f.view.tray);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "请设置 中转库 连接信息！");
  EXPECT_FALSE(f.presenter.IsRunning());
  EXPECT_FALSE(f.view.running);

  f.WriteSettings();
  f.presenter.btnRunClick();
  EXPECT_TRUE(f.presenter.IsRunning());
  EXPECT_TRUE(f.view.running);
  EXPECT_EQ(f.view.tip.rfind(std::string(kTitle) + "\n正在上传", 0), 0u) << f.view.tip;
  EXPECT_EQ(f.view.header, "ZQ01");

  // While running: the settings guard and Exit refuse without a password.
  f.presenter.btnSetClick();
  f.presenter.btnExitClick();
  ASSERT_EQ(f.boxes.shown.size(), 3u);
  EXPECT_EQ(f.boxes.shown[1],
            (test::RecordingMessageBoxes::Shown{"正在运行状态，禁止设置！", "岚秋软件",
                                                platform::MessageIcon::kInformation}));
  EXPECT_EQ(f.boxes.shown[2],
            (test::RecordingMessageBoxes::Shown{"正在运行状态，不能退出！", "岚秋软件",
                                                platform::MessageIcon::kInformation}));
  EXPECT_TRUE(f.inputs.asked.empty());
  EXPECT_EQ(f.view.closeRequests, 0);

  // The counter is the presenter's own and outlives Stop.
  for (int i = 0; i < 3; ++i)
    f.presenter.RaiseSentCounter();
  f.presenter.btnStopClick();
  EXPECT_FALSE(f.presenter.IsRunning());
  EXPECT_FALSE(f.view.running);
  f.presenter.RaiseSentCounter();
  EXPECT_EQ(f.view.sent, 4);

  // Idle: wrong, cancelled and blank-padded answers do nothing at all; the
  // password is computed after the box closed.
  for (const char* answer : {"123456", "", " 091226", "091226 ", "09122", "0912260"}) {
    f.inputs.answer = [answer] { return std::string(answer); };
    f.presenter.btnSetClick();
  }
  EXPECT_EQ(settingsShown, 0);
  ASSERT_EQ(f.inputs.asked.size(), 6u);
  EXPECT_EQ(f.inputs.asked[0], "数据监管|请输入密码进入设置模块");
  EXPECT_EQ(AccessPassword({2001, 1, 5, 0, 0, 0, 0}), "050101");
  f.inputs.answer = [] {
    platform::SetLocalTime({2026, 12, 10, 0, 0, 1, 0});
    return std::string("091226");
  };
  f.presenter.btnSetClick();
  EXPECT_EQ(settingsShown, 0);
  f.inputs.answer = [] { return std::string("101226"); };
  f.presenter.btnSetClick();
  EXPECT_EQ(settingsShown, 1);

  // Exit while idle asks the view to close; the close check asks for the
  // password whatever the run state.
  f.presenter.btnExitClick();
  EXPECT_EQ(f.view.closeRequests, 1);
  f.inputs.asked.clear();
  f.inputs.answer = [] { return std::string("999999"); };
  EXPECT_FALSE(f.presenter.CloseQuery());
  f.inputs.answer = [] { return std::string("101226"); };
  EXPECT_TRUE(f.presenter.CloseQuery());
  EXPECT_EQ(f.inputs.asked, std::vector<std::string>(2, "数据监管|请输入密码关闭软件"));
  EXPECT_EQ(f.boxes.shown.size(), 3u);
}

TEST(Presenter, ErrorsGoToTheGeneralErrorBoxAndBalloonsFollowTheNotifySetting) {
  Fixture f;
  // An error while creating is shown and creation goes on.
  f.presenter.FormCreate([]() -> bool { throw Error("Invalid data type for 'IsAutoSend'"); });
  f.inputs.answer = []() -> std::string { throw Error("'abc' is not a valid integer value"); };
  EXPECT_FALSE(f.presenter.CloseQuery());
  ASSERT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_EQ(f.boxes.shown[0],
            (test::RecordingMessageBoxes::Shown{"Invalid data type for 'IsAutoSend'", kTitle,
                                                platform::MessageIcon::kError}));
  EXPECT_EQ(f.boxes.shown[1].text, "'abc' is not a valid integer value.");

  // A refusal raises a balloon only while the Notify setting allows it.
  bool notify = false;
  f.presenter.notifyEnabled = [&] { return notify; };
  upload::CycleOutcome refused;
  refused.time = {2026, 12, 9, 8, 5, 0};
  refused.refused = 1;
  refused.pending = 12;
  f.presenter.CycleFinished(refused);
  EXPECT_TRUE(f.view.balloons.empty());
  EXPECT_EQ(f.view.tip.find("待上传 12 行") != std::string::npos, true) << f.view.tip;
  notify = true;
  f.presenter.CycleFinished({});
  f.presenter.CycleFinished(refused);
  EXPECT_EQ(f.view.balloons.size(), 1u);

  f.presenter.popMenuShowClick();
  EXPECT_TRUE(f.view.shown);
}

}  // namespace
}  // namespace pelvar::console
