/*
 * Saves PNG pictures of the main window and the settings dialog filled with demo content, for a
 * person to inspect. Each test skips unless the environment variable names a folder. It then
 * creates that folder, shows the window, waits for it to paint, grabs it, and prints where the
 * file went.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QTest>
#include <cstdlib>

#include "AppTestSupport.h"
#include "app/PelvarMain.h"
#include "app/PelvarSet.h"
#include "config/SettingsStore.h"
#include "relay/RelayConnection.h"
#include "support/TempPrefix.h"

namespace pelvar::apptest {
namespace {

// Pictures of the windows for a person to look at; scripts/screenshot-gui
// runs this under Xvfb with PELVAR_SCREENSHOT_DIR set. Skipped otherwise.
TEST(Screenshot, MainWindow) {
  // An empty value counts as unset, the same as a missing variable.
  const char* folder = std::getenv("PELVAR_SCREENSHOT_DIR");
  if (folder == nullptr || *folder == '\0')
    GTEST_SKIP() << "PELVAR_SCREENSHOT_DIR not set";
  QDir().mkpath(folder);

  RecordingBoxes boxes;
  AnsweringInputBoxes inputs;
  app::TfrmPelvarMain window(boxes, inputs);
  console::Presenter& presenter = window.Presenter();
  // The presenter is set up from an empty argument before its running state, counter and lights
  // are changed.
  presenter.FormCreate({});
  presenter.SetRunning(true);
  window.SetHeaderLabel("演示检测站（模拟）");
  window.AppendLogLine("系统进入上传数据状态！2026-12-9 8:30:00");
  window.AppendLogLine("√ 报告编号 BG2026-000123 上传成功！2026-12-9 8:31:15");
  window.AppendLogLine(
      "× 报告编号 BG2026-000124 上传失败！Duplicate entry 'BG2026-000124' for key "
      "'PRIMARY'，该记录已存在于监管平台，本地记录已标记为重复。2026-12-9 8:31:16");
  window.AppendLogLine("Communication Exception: Connection refused");
  // Raises the sent counter twelve times, so the picture shows a non-zero count.
  for (int i = 0; i < 12; ++i)
    presenter.RaiseSentCounter();
  presenter.SetLight(upload::Light::kRelayDatabase, upload::LightColour::kGreen);
  presenter.SetLight(upload::Light::kConnection, upload::LightColour::kRed);
  window.SetRemainingTimeVisible(true);
  window.ShowRemainingTime(87);
  window.show();
  // The pause lets the window lay out and paint before grab() copies it.
  QTest::qWait(200);
  QString path = QDir(folder).filePath("pelvar-main.png");
  ASSERT_TRUE(window.grab().save(path));
  std::printf("screenshot: %s\n", path.toLocal8Bit().constData());
}

TEST(Screenshot, SettingsDialog) {
  const char* folder = std::getenv("PELVAR_SCREENSHOT_DIR");
  if (folder == nullptr || *folder == '\0')
    GTEST_SKIP() << "PELVAR_SCREENSHOT_DIR not set";
  QDir().mkpath(folder);

  test::TempPrefix prefix;
  RecordingBoxes boxes;
  config::SettingsStore store;
  relay::RelayConnection relay;
  app::TfrmPelvarSet dialog(store, relay, boxes);
  // The form is pushed into the dialog directly, so nothing is written to the store.
  config::SettingsForm form;
  form.agencyNumber = "ZQJC0001";
  form.databaseKind = "MySQL";
  form.dbUser = "relay";
  form.dbPasswd = "secret";
  form.autoSend = true;
  dialog.SetForm(form);
  // The temp prefix holds no settings key, so opening keeps the fields set by SetForm.
  dialog.show();
  QTest::qWait(200);
  QString path = QDir(folder).filePath("pelvar-settings.png");
  ASSERT_TRUE(dialog.grab().save(path));
  std::printf("screenshot: %s\n", path.toLocal8Bit().constData());
}

}  // namespace
}  // namespace pelvar::apptest
