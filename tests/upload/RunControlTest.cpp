/*
 * Drives RunControl against a MySQL test database, a fake supervision server reached through a
 * ScriptedPeer, and settings written as a REGEDIT4 file into a temporary prefix. Display, message
 * boxes and scan timer are recording doubles, and the tests call Tick themselves in place of the
 * timer. The pump callback given to RunControl is where tests act during the control's waits: it
 * stops a running control once stopWanted_ is set and runs duringWait_ once. Each test then checks
 * the display, boxes, timer state, the server's command lines and the uploader lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <thread>
#include <utility>

#include "config/SettingsStore.h"
#include "platform/UploaderLock.h"
#include "relay/RelayConnection.h"
#include "support/FakeSupervisionServer.h"
#include "support/RecordingDisplay.h"
#include "support/RecordingMessageBoxes.h"
#include "support/ScriptedPeer.h"
#include "support/TempPrefix.h"
#include "support/TestDatabase.h"
#include "upload/RunControl.h"

namespace pelvar::upload {
namespace {

using testing::FakeSupervisionServer;
using testing::RecordingDisplay;
using testing::ScriptedPeer;

// A scan timer driven by the test: it only records what the run control set.
class HandTimer : public ScanTimer {
 public:
  void SetInterval(int milliseconds) override { interval = milliseconds; }
  int Interval() const override { return interval; }
  void SetEnabled(bool enabled) override { this->enabled = enabled; }
  bool Enabled() const override { return enabled; }
  // Enabled alone is not enough to fire; the interval must also be nonzero.
  bool Fires() const { return enabled && interval != 0; }

  int interval = 10000;
  bool enabled = false;
};

// Formats a value as a REGEDIT4 dword of eight lower-case hex digits: 60 becomes dword:0000003c.
std::string Dword(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "dword:%08x", static_cast<unsigned>(value));
  return text;
}

class RunControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    PELVAR_REQUIRE_TEST_DATABASE();
    prefix_ = std::make_unique<test::TempPrefix>();
    prefix_->MakeJournalBase();
    database_ = std::make_unique<test::TestDatabase>();
    database_->Run(test::ReadFileBytes(PELVAR_SOURCE_DIR "/tests/data/relay_schema.sql"));
    database_->Run("insert into JCJG_CUSER (dwbh) values ('J01')");
    // The peer must exist before WriteSettings, which writes its port as RemotePort.
    peer_ = std::make_unique<ScriptedPeer>(server_.Script());
    WriteSettings(60, "j01");
    control_ = std::make_unique<RunControl>(
        display_, boxes_, timer_,
        [this] {
          // std::exchange empties duringWait_ before calling it, so a pump reached from inside
          // that call does not run it again.
          if (stopWanted_ && control_->IsRunning())
            control_->Stop();
          if (duringWait_)
            std::exchange(duringWait_, nullptr)();
        },
        store_);
  }

  // Writes the whole settings key: agency number, the peer as remote host and port, the scan time,
  // and the test database's MySQL connection.
  void WriteSettings(int scanTime, const std::string& agencyNumber) {
    auto parameters = database_->MySqlParameters();
    prefix_->WriteRegistry(
        "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZIRODU\\DAVIV]\r\n"
        "\"Dwbh\"=\"" +
        agencyNumber +
        "\"\r\n"
        "\"RemoteHost\"=\"127.0.0.1\"\r\n"
        "\"RemotePort\"=" +
        Dword(peer_->Port()) +
        "\r\n"
        "\"ScanTime\"=" +
        Dword(scanTime) +
        "\r\n"
        "\"DBType\"=\"MySQL\"\r\n"
        "\"DBHost\"=\"" +
        parameters.server +
        "\"\r\n"
        "\"DBName\"=\"" +
        parameters.database +
        "\"\r\n"
        "\"DBUser\"=\"" +
        parameters.userName +
        "\"\r\n"
        "\"DBPasswd\"=\"" +
        parameters.password +
        "\"\r\n"
        "\"DBPort\"=" +
        Dword(parameters.port) + "\r\n\r\n");
  }

  std::unique_ptr<test::TempPrefix> prefix_;
  std::unique_ptr<test::TestDatabase> database_;
  RecordingDisplay display_;
  test::RecordingMessageBoxes boxes_;
  HandTimer timer_;
  FakeSupervisionServer server_;
  std::unique_ptr<ScriptedPeer> peer_;
  // Atomic because the server's beforeReply hook sets it while the pump reads it.
  std::atomic<bool> stopWanted_{false};
  std::function<void()> duringWait_;  // run once by the next pump
  config::SettingsStore store_;
  std::unique_ptr<RunControl> control_;
};

TEST_F(RunControlTest, CountsDownAndRunsACycleAtZero) {
  control_->Run();
  EXPECT_TRUE(control_->IsRunning());
  // A scan time of 60 first shows 59, and the agency number j01 shows as J01.
  EXPECT_EQ(display_.remainingTimes, std::vector<int>{59});
  EXPECT_TRUE(display_.remainingTimeVisible);
  EXPECT_EQ(display_.headerLabel, "J01");
  EXPECT_EQ(timer_.interval, 1000);
  EXPECT_TRUE(timer_.Fires());
  EXPECT_EQ(server_.CommandLines().front(), "ZQJCJG_STARSTOP J01 启动上传");

  for (int i = 0; i < 58; ++i)
    control_->Tick();
  EXPECT_EQ(display_.remainingTimes.back(), 1);
  EXPECT_EQ(display_.logLines.size(), 1u);
  control_->Tick();  // 0: one cycle, then the countdown starts again at 61
  EXPECT_EQ(display_.remainingTimes.back(), 0);
  EXPECT_EQ(display_.logLines.back().find(" 同步信息完成！") != std::string::npos, true);
  EXPECT_TRUE(timer_.Fires());
  control_->Tick();
  EXPECT_EQ(display_.remainingTimes.back(), 60);

  control_->Stop();
  EXPECT_FALSE(control_->IsRunning());
  EXPECT_FALSE(timer_.Fires());
  EXPECT_FALSE(display_.remainingTimeVisible);
  EXPECT_EQ(display_.headerLabel, "");
  EXPECT_EQ(display_.dbStatus, LightColour::kGray);
  EXPECT_EQ(display_.connectStatus, LightColour::kGray);
  // rfind at position 0 checks that the last line begins with the stop text.
  EXPECT_EQ(display_.logLines.back().rfind("用户停止上传数据！", 0), 0u);
  EXPECT_EQ(server_.CommandLines().back(), "ZQJCJG_STARSTOP J01 停止上传");

  // The next Run reads the settings again.
  WriteSettings(100, "k02");
  // Scan time 100 and agency k02 show as 99 and K02, so nothing read by the first Run is kept.
  control_->Run();
  EXPECT_EQ(display_.headerLabel, "K02");
  EXPECT_EQ(display_.remainingTimes.back(), 99);
}

TEST_F(RunControlTest, StopDuringANetworkWaitEndsTheCycleAndNoFurtherCycleStarts) {
  // Reports: no pump runs between a frame and its reply, so the Stop below
  // always lands in the wait for the reply.
  database_->Run(
      "insert into JCJG_RPTINFO (JCDWBH,YPDBH,GCBH,SENDFLAG) values "
      "('J01','Y1','G1',1),('J01','Y2','G1',1)");
  // The hook runs before the server answers, so Stop comes while both reports are still unsent.
  server_.beforeReply = [this] {
    stopWanted_ = true;  // the operator presses Stop while the reply is held
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  };
  display_.showsPendingRows = true;  // as the windows' tray tip
  control_->Run();
  // 59 ticks after Run bring the countdown to 0 and start the cycle.
  for (int i = 0; i < 59; ++i)
    control_->Tick();

  EXPECT_FALSE(control_->IsRunning());
  ASSERT_GE(display_.logLines.size(), 4u);
  auto n = display_.logLines.size();
  EXPECT_EQ(display_.logLines[n - 3],
            "无法连接远程服务器。Communication Exception: Already connected.");
  EXPECT_EQ(display_.logLines[n - 2].rfind("用户停止上传数据！", 0), 0u);
  EXPECT_EQ(display_.logLines[n - 1], "Communication Exception: Connection Closed Gracefully.");
  EXPECT_EQ(display_.connectStatus, LightColour::kRed);
  EXPECT_EQ(display_.dbStatus, LightColour::kGray);
  // The cycle enabled the timer on its way out, but the interval of 0 keeps it silent.
  EXPECT_TRUE(timer_.enabled);
  EXPECT_FALSE(timer_.Fires());
  // Neither report's SENDFLAG was changed by the stopped cycle.
  EXPECT_EQ(*database_->Scalar("select group_concat(SENDFLAG) from JCJG_RPTINFO"), "1,1");
  // The tray tip's count does not reopen the relay connection Stop closed.
  EXPECT_FALSE(control_->Relay().Connected());
  ASSERT_EQ(display_.outcomes.size(), 1u);
  EXPECT_EQ(display_.outcomes[0].pending, -1);
}

TEST_F(RunControlTest, MissingSettingsStartNothing) {
  // Without the registry file Run shows one box and starts nothing: no journal line and no firing
  // timer.
  std::filesystem::remove(prefix_->RegistryFile());
  control_->Run();
  EXPECT_FALSE(control_->IsRunning());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "请设置 中转库 连接信息！");
  EXPECT_TRUE(display_.logLines.empty());
  EXPECT_FALSE(timer_.Fires());
}

TEST_F(RunControlTest, RunWhileAnotherUploaderRunsStartsNothing) {
  auto other = platform::UploaderLock::TryAcquire();
  ASSERT_NE(other, nullptr);
  // While another holder has the lock, Run returns kAnotherUploader, shows an information box and
  // sends nothing to the server.
  EXPECT_EQ(control_->Run(), RunStart::kAnotherUploader);
  EXPECT_FALSE(control_->IsRunning());
  ASSERT_EQ(boxes_.shown.size(), 1u);
  EXPECT_EQ(boxes_.shown[0].text, "另一个上传程序正在运行，不能同时上传！");
  EXPECT_EQ(boxes_.shown[0].icon, platform::MessageIcon::kInformation);
  EXPECT_TRUE(display_.logLines.empty());
  EXPECT_TRUE(server_.CommandLines().empty());
  EXPECT_FALSE(timer_.Fires());

  // Once the other uploader has gone, Run holds the lock until Stop.
  other.reset();
  EXPECT_EQ(control_->Run(), RunStart::kStarted);
  EXPECT_TRUE(platform::UploaderLock::UploaderRunning());
  control_->Stop();
  EXPECT_FALSE(platform::UploaderLock::UploaderRunning());
}

TEST_F(RunControlTest, RunPressedWhileItsOwnNoticeWaitsDoesNotMeetItsOwnLock) {
  // During the start notice: both Runs start, no box; Stop releases the lock.
  duringWait_ = [this] { EXPECT_EQ(control_->Run(), RunStart::kStarted); };
  EXPECT_EQ(control_->Run(), RunStart::kStarted);
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_TRUE(control_->IsRunning());
  // This control still holds the lock, so a fresh attempt to take it fails.
  EXPECT_EQ(platform::UploaderLock::TryAcquire(), nullptr);

  // During the stop notice: the Run starts, and the Stop that finishes
  // after it leaves everything idle and the lock free.
  duringWait_ = [this] { EXPECT_EQ(control_->Run(), RunStart::kStarted); };
  // Here the nested Run comes during Stop's notice; the outer Stop finishes last, leaving the
  // control idle, the timer silent and the lock free.
  control_->Stop();
  EXPECT_TRUE(boxes_.shown.empty());
  EXPECT_FALSE(control_->IsRunning());
  EXPECT_FALSE(timer_.Fires());
  EXPECT_FALSE(platform::UploaderLock::UploaderRunning());
}

}  // namespace
}  // namespace pelvar::upload
