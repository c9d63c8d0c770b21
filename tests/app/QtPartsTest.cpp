/*
 * Tests the Qt-backed parts that the console layer drives. It pins when GeneralErrorText appends a
 * full stop and how QtScanTimer behaves at interval zero and when its handler throws. It also
 * checks that the real input box and message box show the caption, prompt and icon they are given.
 * Modal boxes block inside exec(), so WhenModalShown arms a polling timer before the call, and
 * that timer drives the box from within the nested event loop.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <stdexcept>

#include "AppTestSupport.h"
#include "app/QtDialogs.h"
#include "app/QtScanTimer.h"
#include "console/OperatorBoxes.h"
#include "text/Error.h"

namespace pelvar::apptest {
namespace {

// Runs act on the modal box as soon as it is up (polling, because the box
// appears only once exec() runs the nested loop).
void WhenModalShown(std::function<void(QWidget*)> act) {
  // The timer has no parent and deletes itself with deleteLater once it has acted. Until then it
  // ticks every 5 ms and waits for a visible modal widget.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, [poll, act] {
    QWidget* box = QApplication::activeModalWidget();
    if (box == nullptr || !box->isVisible())
      return;
    // The timer stops before act runs, so a tick delivered while act processes events cannot act
    // on the box a second time.
    poll->stop();
    poll->deleteLater();
    act(box);
  });
  poll->start(5);
}

// These cases show that a full stop is added only when the last character's code is above that of
// '.'. For example, '/' just above it gets one, while '-', '.' and a closing quote do not. Any
// character beyond ASCII also gets one, and empty text stays empty.
TEST(QtParts, GeneralErrorTextAddsFullStopAboveItsCode) {
  EXPECT_EQ(console::GeneralErrorText("'abc' is not a valid integer value"),
            "'abc' is not a valid integer value.");
  EXPECT_EQ(console::GeneralErrorText("Failed to get data for 'ScanTime'"),
            "Failed to get data for 'ScanTime'");
  EXPECT_EQ(console::GeneralErrorText("done."), "done.");
  EXPECT_EQ(console::GeneralErrorText("a-"), "a-");
  EXPECT_EQ(console::GeneralErrorText("a/"), "a/.");
  EXPECT_EQ(console::GeneralErrorText("连接失败！"), "连接失败！.");
  EXPECT_EQ(console::GeneralErrorText(""), "");

  // ShowGeneralError applies the same rule and raises the box with the fixed caption and the error
  // icon.
  RecordingBoxes boxes;
  console::ShowGeneralError(boxes, "x");
  ASSERT_EQ(boxes.shown.size(), 1u);
  EXPECT_EQ(boxes.shown[0].text, "x.");
  EXPECT_EQ(boxes.shown[0].caption, "检测监管数据上传【V2.0.2】");
  EXPECT_EQ(boxes.shown[0].icon, platform::MessageIcon::kError);
}

TEST(QtParts, ScanTimerIsSilentAtIntervalZeroAndReportsErrors) {
  app::QtScanTimer timer;
  EXPECT_EQ(timer.objectName(), "Timer1");
  EXPECT_EQ(timer.Interval(), 10000);
  EXPECT_FALSE(timer.Enabled());
  int fired = 0;
  timer.onTimer = [&] { ++fired; };

  // Enabled with interval zero, the timer stays unarmed and never fires.
  timer.SetInterval(0);
  timer.SetEnabled(true);
  EXPECT_FALSE(timer.Armed());
  QTest::qWait(30);
  EXPECT_EQ(fired, 0);

  // Raising the interval while enabled arms the timer without another SetEnabled call.
  timer.SetInterval(5);
  EXPECT_TRUE(timer.Armed());
  QTest::qWait(60);
  EXPECT_GT(fired, 0);

  // Stop's order: interval 0, then disabled; a cycle that enables the timer
  // again at its end leaves it silent.
  timer.SetInterval(0);
  timer.SetEnabled(false);
  // Re-enabling after the interval was set to zero leaves the timer unarmed.
  timer.SetEnabled(true);
  int before = fired;
  QTest::qWait(30);
  EXPECT_EQ(fired, before);
  EXPECT_FALSE(timer.Armed());

  std::string caught;
  timer.onError = [&](const std::exception& error) { caught = error.what(); };
  // The handler disables the timer before throwing, so it fires once. The exception goes to
  // onError instead of leaving the event loop.
  timer.onTimer = [&] {
    timer.SetEnabled(false);
    throw Error("boom");
  };
  timer.SetInterval(5);
  QTest::qWait(40);
  EXPECT_EQ(caught, "boom");
}

TEST(QtParts, RealInputBoxAndMessageBox) {
  app::QtInputBoxes inputs;
  QString seenCaption, seenPrompt;
  bool masked = true;
  WhenModalShown([&](QWidget* box) {
    seenCaption = box->windowTitle();
    seenPrompt = box->findChild<QLabel*>()->text();
    // The field is found by its object name "InputField".
    auto* field = box->findChild<QLineEdit*>("InputField");
    masked = field->echoMode() != QLineEdit::Normal;
    // The leading space is typed on purpose; InputBox returns the text untrimmed and shown in the
    // clear.
    QTest::keyClicks(field, " 091226");
    QTest::keyClick(field, Qt::Key_Return);
  });
  EXPECT_EQ(inputs.InputBox("数据监管", "请输入密码关闭软件"), " 091226");
  EXPECT_EQ(seenCaption, "数据监管");
  EXPECT_EQ(seenPrompt, "请输入密码关闭软件");
  EXPECT_FALSE(masked);

  WhenModalShown([](QWidget* box) {
    QTest::keyClicks(box->findChild<QLineEdit*>("InputField"), "123");
    // Escape cancels, and InputBox returns an empty string even though text had been typed.
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(inputs.InputBox("数据监管", "p"), "");

  WhenModalShown([](QWidget* box) {
    auto* field = box->findChild<QLineEdit*>("InputField");
    // 300 characters are typed but 255 come back, so the field caps its length. Key_Enter also
    // accepts the box, just as Return does.
    QTest::keyClicks(field, QString(300, QLatin1Char('7')));
    QTest::keyClick(field, Qt::Key_Enter);
  });
  EXPECT_EQ(inputs.InputBox("数据监管", "p"), std::string(255, '7'));

  app::QtMessageBoxes boxes;
  QString text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  int buttons = 0;
  // The message box must offer exactly one button, OK, and show the Information icon mapped from
  // kInformation.
  WhenModalShown([&](QWidget* widget) {
    auto* box = qobject_cast<QMessageBox*>(widget);
    ASSERT_NE(box, nullptr);
    text = box->text();
    caption = box->windowTitle();
    icon = box->icon();
    buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::Ok)->click();
  });
  boxes.Show("正在运行状态，不能退出！", "岚秋软件", platform::MessageIcon::kInformation);
  EXPECT_EQ(text, "正在运行状态，不能退出！");
  EXPECT_EQ(caption, "岚秋软件");
  EXPECT_EQ(icon, QMessageBox::Information);
  EXPECT_EQ(buttons, 1);
}

}  // namespace
}  // namespace pelvar::apptest
