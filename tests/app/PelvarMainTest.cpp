/*
 * Checks the Qt main window: its layout, names, captions and initial state, the shared view
 * contract through QtProbe, and how buttons, menu and tray reach the presenter. It also checks the
 * log display and the log line count in displayed rows. Child and Text find controls by object
 * name and report a missing one as a test failure. Picture turns a label's pixmap into an image so
 * lamps can be compared pixel by pixel. The machine clock is fixed where passwords are asked, so
 * the accepted answer stays the same.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTextBlock>
#include <stdexcept>

#include "AppTestSupport.h"
#include "app/PelvarMain.h"
#include "support/MainViewContract.h"

namespace pelvar::apptest {
namespace {

using app::TfrmPelvarMain;

const text::DateTime kNoon{2026, 12, 9, 12, 0, 0, 0};
constexpr const char* kTitle = "检测监管数据上传【V2.0.2】";

template <typename T>
T* Child(QObject& window, const char* name) {
  // A missing child adds a failure and returns null; the caller then uses it anyway.
  T* child = window.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

QString Text(QObject& window, const char* name) {
  // The widget kinds are tried in this order, and the first one found with the name gives the
  // text.
  if (auto* label = window.findChild<QLabel*>(name))
    return label->text();
  if (auto* field = window.findChild<QLineEdit*>(name))
    return field->text();
  if (auto* button = window.findChild<QPushButton*>(name))
    return button->text();
  if (auto* box = window.findChild<QGroupBox*>(name))
    return box->title();
  if (auto* action = window.findChild<QAction*>(name))
    return action->text();
  ADD_FAILURE() << "no control " << name;
  return {};
}

QImage Picture(QObject& window, const char* name) {
  return Child<QLabel>(window, name)->pixmap().toImage();
}

struct Fixture {
  RecordingBoxes boxes;
  AnsweringInputBoxes inputs;
  TfrmPelvarMain window{boxes, inputs};
};

TEST(PelvarMain, LayoutNamesCaptionsAndInitialState) {
  Fixture f;
  TfrmPelvarMain& w = f.window;
  EXPECT_TRUE(w.isHidden());
  EXPECT_EQ(w.size(), QSize(638, 448));
  EXPECT_EQ(w.pos(), QPoint(512, 15));
  EXPECT_TRUE(w.font().families().contains("WenQuanYi Micro Hei"));
  EXPECT_EQ(w.font().families().front(), "宋体");
  EXPECT_EQ(w.font().pixelSize(), 12);

  EXPECT_EQ(Child<QWidget>(w, "Panel2")->height(), 59);
  EXPECT_EQ(Child<QWidget>(w, "GroupBox3")->height(), 49);
  EXPECT_EQ(Child<QWidget>(w, "Panel1")->height(), 41);
  EXPECT_EQ(Child<QWidget>(w, "imgOk")->size(), QSize(62, 59));
  EXPECT_EQ(Text(w, "Label3"), "客户端程序");
  EXPECT_EQ(Text(w, "Label4"), "每隔一定时间扫描数据库,将未发送记录发送到服务端");
  EXPECT_EQ(Text(w, "Label2"), "");
  EXPECT_EQ(Text(w, "GroupBox1"), "系统日志");
  EXPECT_EQ(Text(w, "GroupBox3"), "当前状态");
  EXPECT_EQ(Text(w, "Label1"), "数据库连接状态");
  EXPECT_EQ(Text(w, "Label6"), "通讯服务器连接状态");
  EXPECT_EQ(Text(w, "leSendCountLabel"), "已发送记录数 ");
  EXPECT_EQ(Text(w, "leWtRemainTimeLabel"), "剩余时间 ");
  EXPECT_EQ(Text(w, "leSendCount"), "0");
  EXPECT_EQ(Text(w, "btnSet"), "设置(&S)");
  EXPECT_EQ(Text(w, "btnRun"), "执行(&R)");
  EXPECT_EQ(Text(w, "btnStop"), "停止");
  EXPECT_EQ(Text(w, "btnExit"), "退出(&X)");
  EXPECT_EQ(Child<QWidget>(w, "btnSet")->toolTip(),
            "进行源和目的数据库的设置及要迁移数据及迁移方式的设置");
  for (const char* light : {"igDbStatus", "igConnectStatus"}) {
    EXPECT_EQ(Child<QWidget>(w, light)->toolTip(),
              "灰色表示尚未进行连接，红色表示连接失败，绿色表示连接成功");
    EXPECT_EQ(Child<QWidget>(w, light)->size(), QSize(20, 20));
    EXPECT_EQ(Picture(w, light), Picture(w, "igGray"));
  }
  for (const char* holder : {"igGray", "igGreen", "igRed"}) {
    EXPECT_TRUE(Child<QWidget>(w, holder)->isHidden()) << holder;
    QImage lamp = Picture(w, holder);
    EXPECT_EQ(lamp.size(), QSize(20, 20));
    // The corner pixel must be transparent and the centre opaque, so each lamp shows round on the
    // panel.
    EXPECT_EQ(qAlpha(lamp.pixel(0, 0)), 0) << holder << ": background shown transparent";
    EXPECT_EQ(qAlpha(lamp.pixel(10, 10)), 255) << holder;
  }
  EXPECT_NE(Picture(w, "igGreen"), Picture(w, "igRed"));

  auto* memo = Child<QPlainTextEdit>(w, "memoLog");
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_TRUE(memo->textInteractionFlags() & Qt::TextSelectableByMouse);
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(w.LogLineCount(), 0);
  EXPECT_TRUE(Child<QWidget>(w, "leWtRemainTime")->isHidden());
  EXPECT_TRUE(Child<QWidget>(w, "leWtRemainTimeLabel")->isHidden());
  EXPECT_TRUE(Child<QLineEdit>(w, "leSendCount")->isReadOnly());
  // Timer1 is found as a child by name and is the same object the window exposes.
  EXPECT_EQ(Child<QObject>(w, "Timer1"), &w.Timer1());
  EXPECT_FALSE(w.Timer1().Enabled());

  EXPECT_TRUE(Child<QWidget>(w, "btnSet")->isEnabled());
  EXPECT_TRUE(Child<QWidget>(w, "btnRun")->isEnabled());
  EXPECT_FALSE(Child<QWidget>(w, "btnStop")->isEnabled());
  EXPECT_TRUE(Child<QWidget>(w, "btnExit")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(w, "btnStop")->isEnabled());

  // The tray menu: items in order, captions as written, separator N3.
  QStringList items;
  for (QAction* action : w.PopupMenu().actions())
    items << action->objectName() + "=" + action->text();
  EXPECT_EQ(items.join("|").toStdString(),
            "popMenuStar=执行|popMenuStop=停止|N3=|popMenuSet=设置|popMenuShow=打开|"
            "popMenuRefused=被拒记录|popMenuExit=退出");
  EXPECT_TRUE(Child<QAction>(w, "N3")->isSeparator());
  EXPECT_EQ(w.PopupMenu().objectName(), "PopupMenu");
  EXPECT_EQ(w.TrayIcon().toolTip(), kTitle);
  EXPECT_FALSE(w.TrayIcon().icon().isNull());
  EXPECT_TRUE(f.boxes.shown.empty());
}

// Reads back from the Qt window what the view contract looks at.
class QtProbe : public test::MainViewProbe {
 public:
  explicit QtProbe(TfrmPelvarMain& window) : w_(window) {}
  console::MainView& View() override { return w_; }
  bool Enabled(const char* name) override {
    if (auto* action = w_.findChild<QAction*>(name))
      return action->isEnabled();
    return Child<QWidget>(w_, name)->isEnabled();
  }
  bool Visible(const char* name) override { return !Child<QWidget>(w_, name)->isHidden(); }
  std::string Text(const char* name) override {
    return pelvar::apptest::Text(w_, name).toStdString();
  }
  bool ShowsLamp(const char* target, const char* holder) override {
    return Picture(w_, target) == Picture(w_, holder);
  }
  std::string Title() override { return w_.windowTitle().toStdString(); }
  std::string TrayTip() override { return w_.TrayIcon().toolTip().toStdString(); }
  bool TrayIconShown() override { return w_.TrayIcon().isVisible(); }
  bool WindowShown() override { return w_.isVisible(); }

 private:
  TfrmPelvarMain& w_;
};

TEST(PelvarMain, KeepsTheViewContract) {
  Fixture f;
  QtProbe probe(f.window);
  test::CheckMainViewContract(probe);
}

TEST(PelvarMain, ButtonsMenuAndTrayReachThePresenter) {
  // With the clock fixed, the password the window accepts is known to the test.
  SetMachineClock(kNoon);
  Fixture f;
  TfrmPelvarMain& w = f.window;
  console::Presenter& p = w.Presenter();
  int settings = 0;
  p.onShowSettings = [&] { ++settings; };
  p.FormCreate({});
  EXPECT_TRUE(w.isHidden());
  QSignalSpy closed(&w, &TfrmPelvarMain::Closed);

  // While running the settings and Exit refuse with their boxes, from the
  // buttons and from the menu alike.
  p.SetRunning(true);
  QTest::mouseClick(Child<QPushButton>(w, "btnSet"), Qt::LeftButton);
  Child<QAction>(w, "popMenuSet")->trigger();
  QTest::mouseClick(Child<QPushButton>(w, "btnExit"), Qt::LeftButton);
  Child<QAction>(w, "popMenuExit")->trigger();
  // Four boxes, from button and menu alike: index 1 is the settings refusal from the menu and
  // index 3 the exit refusal from the menu.
  ASSERT_EQ(f.boxes.shown.size(), 4u);
  EXPECT_EQ(f.boxes.shown[1].text, "正在运行状态，禁止设置！");
  EXPECT_EQ(f.boxes.shown[3].text, "正在运行状态，不能退出！");

  // The close box asks in either state; a wrong or cancelled answer refuses.
  w.show();
  // An empty, i.e. cancelled, answer, the right digits with a trailing space, and a wrong number
  // are all refused.
  for (const char* answer : {"", "091226 ", "999999"}) {
    f.inputs.answer = [answer] { return std::string(answer); };
    EXPECT_FALSE(w.close());
  }
  EXPECT_EQ(closed.count(), 0);
  EXPECT_TRUE(w.isVisible());
  ASSERT_EQ(f.inputs.asked.size(), 3u);
  EXPECT_EQ(f.inputs.asked[0].prompt, "请输入密码关闭软件");

  // Tray: a minimise hides the window and keeps the icon; a left click shows it.
  w.setWindowState(Qt::WindowMinimized);
  // Gives the state change time to be handled before the checks.
  QTest::qWait(20);
  EXPECT_TRUE(w.isHidden());
  // A minimise turns into a hide, so the window is not left minimised.
  EXPECT_FALSE(w.windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(w.TrayIcon().isVisible());
  emit w.TrayIcon().activated(QSystemTrayIcon::Trigger);
  EXPECT_TRUE(w.isVisible());
  emit w.TrayIcon().activated(QSystemTrayIcon::DoubleClick);
  EXPECT_TRUE(w.isVisible());
  w.hide();
  Child<QAction>(w, "popMenuShow")->trigger();
  EXPECT_TRUE(w.isVisible());

  // The refused rows open from the menu and from a click on the refusal
  // balloon.
  int refusedShown = 0;
  p.onShowRefusedRows = [&] { ++refusedShown; };
  Child<QAction>(w, "popMenuRefused")->trigger();
  EXPECT_EQ(refusedShown, 1);
  upload::CycleOutcome outcome;
  outcome.serverReached = outcome.relayReached = true;
  outcome.refused = 1;
  // One refused row in the outcome is what the balloon click opens the refused rows for.
  p.CycleFinished(outcome);
  emit w.TrayIcon().messageClicked();
  EXPECT_EQ(refusedShown, 2);

  // Idle: the settings open after the password; Exit closes through the
  // close check, and the right password ends the program, also from a
  // hidden window.
  w.hide();
  p.SetRunning(false);
  f.inputs.answer = [] { return std::string("091226"); };
  QTest::mouseClick(Child<QPushButton>(w, "btnSet"), Qt::LeftButton);
  EXPECT_EQ(settings, 1);
  Child<QAction>(w, "popMenuExit")->trigger();
  EXPECT_EQ(closed.count(), 1);
  // Three close prompts, then one for the settings and one for Exit.
  EXPECT_EQ(f.inputs.asked.size(), 5u);
}

TEST(PelvarMain, DisplayOperations) {
  Fixture f;
  TfrmPelvarMain& w = f.window;

  w.SetRemainingTimeVisible(true);
  w.ShowRemainingTime(59);
  w.SetRemainingTimeVisible(false);
  // The field keeps its last text while hidden.
  EXPECT_EQ(Text(w, "leWtRemainTime"), "59");

  // The log holds exactly the appended text, each line ending with a break.
  w.AppendLogLine("√ R-1 上传成功！2026-12-9 8:31:15");
  w.AppendLogLine("");
  w.AppendLogLine("a\r\nb");
  // The Qt view separates lines with a single newline, and "a\r\nb" becomes two lines.
  EXPECT_EQ(Child<QPlainTextEdit>(w, "memoLog")->toPlainText().toStdString(),
            "√ R-1 上传成功！2026-12-9 8:31:15\n\na\nb");
  // The first text, the empty line, a and b.
  EXPECT_EQ(w.LogLineCount(), 4);
  w.ClearLog();
  EXPECT_EQ(w.LogLineCount(), 0);
  w.AppendLogLine("");
  EXPECT_EQ(w.LogLineCount(), 1);
  EXPECT_TRUE(f.boxes.shown.empty());
}

TEST(PelvarMain, LogLineCountCountsDisplayedRows) {
  Fixture f;
  TfrmPelvarMain& w = f.window;
  for (int i = 0; i < 500; ++i)
    w.AppendLogLine("× R-" + std::to_string(i) + " 上传失败");
  EXPECT_EQ(w.LogLineCount(), 500);
  w.AppendLogLine("one more");
  EXPECT_EQ(w.LogLineCount(), 501);

  // A line too long for the view's width counts once per displayed row.
  w.ClearLog();
  for (int i = 0; i < 499; ++i)
    w.AppendLogLine("short");
  std::string longLine;
  for (int i = 0; i < 150; ++i)
    longLine += "上传";
  // 150 repetitions of the two-glyph text give 300 glyphs, more than one row of the view.
  w.AppendLogLine(longLine);
  int hiddenCount = w.LogLineCount();
  EXPECT_GT(hiddenCount, 501);

  // The hidden window counts what the shown view displays.
  w.ClearLog();
  w.AppendLogLine(longLine);
  w.AppendLogLine("x");
  w.AppendLogLine(longLine + " " + longLine);
  int counted = w.LogLineCount();
  w.show();
  // Lets the shown view lay out its text before its rows are read back.
  QTest::qWait(20);
  auto* memo = Child<QPlainTextEdit>(w, "memoLog");
  int displayed = 0;
  for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next()) {
    // Each block's layout line count is the number of rows that block displays.
    displayed += block.layout()->lineCount();
  }
  // The count taken while hidden must equal the rows the shown view lays out.
  EXPECT_EQ(counted, displayed);
  EXPECT_EQ(w.LogLineCount(), displayed);
  EXPECT_GT(displayed, 5);
}

}  // namespace
}  // namespace pelvar::apptest
