/*
 * Tests the TfrmPelvarSet settings dialog by finding its child widgets by object name. Each test
 * builds its own DialogFixture over a throwaway prefix, so stored settings and recorded message
 * boxes never carry from one test to the next. RecordingBoxes collects every box the dialog
 * raises, so a test can count and inspect them without a modal window blocking. The tests cover
 * four things: the fixed layout and Tab order, key filtering with the database-port proposal,
 * filling the fields from the store each time the dialog opens, and the save path, which
 * validates, then writes, then closes.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "app/PelvarSet.h"
#include "config/SettingsStore.h"
#include "relay/RelayConnection.h"
#include "support/TempPrefix.h"
#include "text/Gbk.h"

namespace pelvar::apptest {
namespace {

using app::TfrmPelvarSet;

// Looks up a descendant by type and object name. A missing widget records a non-fatal failure
// tagged with that name, and the null pointer is still returned to the caller.
template <typename T>
T* Child(QObject& dialog, const char* name) {
  T* child = dialog.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Returns the line edit's text as std::string, so expectations can compare it against plain
// literals.
std::string FieldText(QObject& dialog, const char* name) {
  return Child<QLineEdit>(dialog, name)->text().toStdString();
}

// Members are built in declaration order and destroyed in reverse. The prefix is therefore set up
// before the store, relay and boxes, and it is torn down after them. The dialog comes last because
// it holds references to the three members before it.
struct DialogFixture {
  test::TempPrefix prefix;
  RecordingBoxes boxes;
  config::SettingsStore store;
  relay::RelayConnection relay;
  TfrmPelvarSet dialog{store, relay, boxes};
};

TEST(PelvarSet, LayoutInitialContentsAndTabOrder) {
  DialogFixture f;
  TfrmPelvarSet& d = f.dialog;
  EXPECT_EQ(d.windowTitle(), "信息设置");
  EXPECT_EQ(d.size(), QSize(378, 319));
  // Equal minimum and maximum sizes mean the operator cannot resize the dialog.
  EXPECT_EQ(d.minimumSize(), d.maximumSize());
  EXPECT_FALSE(d.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
  EXPECT_TRUE(d.font().families().contains("WenQuanYi Micro Hei"));
  EXPECT_EQ(d.font().pointSize(), 9);
  EXPECT_EQ(Child<QGroupBox>(d, "GroupBox1")->title(), "远程通讯 设置");
  EXPECT_EQ(Child<QGroupBox>(d, "GroupBox2")->title(), "中转库 设置");

  // The agency-number field starts empty and draws its text in red.
  EXPECT_EQ(FieldText(d, "edtDwbh"), "");
  EXPECT_EQ(Child<QLineEdit>(d, "edtDwbh")->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_EQ(FieldText(d, "edtRemortIP"), "supervision.example");
  EXPECT_EQ(FieldText(d, "edtRemortPort"), "13031");
  EXPECT_EQ(FieldText(d, "edtTime"), "100");
  EXPECT_FALSE(Child<QCheckBox>(d, "chkAutoStar")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(d, "chkAutoSend")->isChecked());
  EXPECT_EQ(Child<QCheckBox>(d, "chkAutoStar")->text(), "选择随机启动程序");
  EXPECT_EQ(Child<QCheckBox>(d, "chkAutoSend")->text(), "选择自动上传");
  auto* type = Child<QComboBox>(d, "cmbDBType");
  EXPECT_FALSE(type->isEditable());
  EXPECT_EQ(type->count(), 2);
  EXPECT_EQ(type->itemText(0), "MySQL");
  EXPECT_EQ(type->itemText(1), "SQL Server");
  // Index -1 means no database type is chosen at first. This is why the first successful save
  // below ends with the database-settings error.
  EXPECT_EQ(type->currentIndex(), -1);
  EXPECT_EQ(FieldText(d, "edtDBPort"), "3306");
  EXPECT_EQ(FieldText(d, "edtDBHost"), "127.0.0.1");
  EXPECT_EQ(FieldText(d, "edtDBName"), "DAVIV");
  EXPECT_EQ(FieldText(d, "edtDBUser"), "");
  EXPECT_EQ(Child<QLineEdit>(d, "edtDBPasswd")->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Child<QPushButton>(d, "btnSet")->text(), "设置");
  EXPECT_TRUE(Child<QPushButton>(d, "btnSet")->isDefault());
  EXPECT_EQ(Child<QPushButton>(d, "btnExit")->text(), "退出");

  // Walks the focus chain exactly once round, starting and ending at btnSet. Only widgets that
  // accept Tab focus are kept, so labels and group boxes in the chain are skipped. The joined
  // names are therefore the Tab order the operator gets.
  QStringList order;
  QWidget* widget = Child<QWidget>(d, "btnSet");
  do {
    if (widget->focusPolicy() & Qt::TabFocus)
      order << widget->objectName();
    widget = widget->nextInFocusChain();
  } while (widget != Child<QWidget>(d, "btnSet"));
  EXPECT_EQ(order.join(",").toStdString(),
            "btnSet,btnExit,edtRemortIP,edtRemortPort,edtTime,chkAutoStar,chkAutoSend,edtDwbh,"
            "cmbDBType,edtDBHost,edtDBName,edtDBUser,edtDBPasswd,edtDBPort");
}

TEST(PelvarSet, DigitsOnlyFieldsAndPortProposal) {
  DialogFixture f;
  TfrmPelvarSet& d = f.dialog;
  d.show();
  for (const char* name : {"edtTime", "edtRemortPort", "edtDBPort"}) {
    auto* field = Child<QLineEdit>(d, name);
    field->clear();
    // Worked trace: of "1a2-3 ." only the ASCII digits 1, 2 and 3 survive, and the full-width
    // digit on the next line is refused too. Ctrl+V must add nothing, because one Backspace then
    // removes only the 3, and typing 9 gives 129.
    QTest::keyClicks(field, "1a2-3 .");
    QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QStringLiteral("４"), Qt::NoModifier);
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, "9");
    EXPECT_EQ(field->text(), "129") << name;
    field->insert("x");  // pasted text is not filtered
    EXPECT_EQ(field->text(), "129x") << name;
  }
  // edtDwbh has no digit filter, so letters and a dash are kept as typed.
  QTest::keyClicks(Child<QLineEdit>(d, "edtDwbh"), "a-1");
  EXPECT_EQ(FieldText(d, "edtDwbh"), "a-1");

  // Only the operator's pick proposes a port.
  auto* type = Child<QComboBox>(d, "cmbDBType");
  // Emitting activated is the signal Qt sends only for the user's own pick. Index 1 proposes 1433
  // and index 0 puts 3306 back.
  emit type->activated(1);
  EXPECT_EQ(FieldText(d, "edtDBPort"), "1433");
  emit type->activated(0);
  EXPECT_EQ(FieldText(d, "edtDBPort"), "3306");
  Child<QLineEdit>(d, "edtDBPort")->setText("1500");
  // setCurrentIndex changes the selection without emitting activated, so the 1500 typed just
  // before stays in place.
  type->setCurrentIndex(1);
  EXPECT_EQ(FieldText(d, "edtDBPort"), "1500");

  // Enter in a digits-only field still presses the default button.
  Child<QLineEdit>(d, "edtDwbh")->clear();
  // The proof that Return pressed btnSet is the validation box for the empty agency number.
  // Validation fails, so the dialog stays open.
  QTest::keyClick(Child<QLineEdit>(d, "edtTime"), Qt::Key_Return);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "检测机构 监管编号 不能空！");
  EXPECT_TRUE(d.isVisible());
}

TEST(PelvarSet, OpeningFillsFromTheStore) {
  DialogFixture f;
  TfrmPelvarSet& d = f.dialog;
  Child<QLineEdit>(d, "edtDwbh")->setText("edited");
  d.show();  // no settings key: the fields keep their contents
  EXPECT_EQ(FieldText(d, "edtDwbh"), "edited");
  // reject hides the dialog, so the next show() is a real opening that reads the store again.
  d.reject();

  // Settings are written in registry-export text with dword values in hex. The expectations below
  // are those values in decimal, for example dword:00000078 becomes 120 in edtTime.
  f.prefix.WriteRegistry(
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZIRODU\\DAVIV]\r\n"
      "\"Dwbh\"=\"ZQ\"\r\n\"RemoteHost\"=\"h\"\r\n\"RemotePort\"=dword:00000010\r\n"
      "\"ScanTime\"=dword:00000078\r\n\"IsAutoSend\"=dword:00000001\r\n"
      "\"DBType\"=\"SQL SERVER\"\r\n\"DBHost\"=\"dbh\"\r\n\"DBName\"=\"n\"\r\n"
      "\"DBUser\"=\"u\"\r\n\"DBPasswd\"=\"pw\"\r\n\"DBPort\"=dword:000005dc\r\n\r\n");
  // Autostart is kept apart from the settings key, and its presence alone ticks chkAutoStar.
  f.store.SetAutostart("/usr/bin/pelvar");
  d.show();
  EXPECT_EQ(FieldText(d, "edtDwbh"), "ZQ");
  EXPECT_EQ(FieldText(d, "edtRemortPort"), "16");
  EXPECT_EQ(FieldText(d, "edtTime"), "120");
  EXPECT_TRUE(Child<QCheckBox>(d, "chkAutoSend")->isChecked());
  // The stored "SQL SERVER" selects the item "SQL Server", so the type is matched regardless of
  // letter case.
  EXPECT_EQ(Child<QComboBox>(d, "cmbDBType")->currentText(), "SQL Server");
  // The stored port 1500 wins over 1433, because loading the type does not count as the operator's
  // pick.
  EXPECT_EQ(FieldText(d, "edtDBPort"), "1500");
  EXPECT_EQ(FieldText(d, "edtDBPasswd"), "pw");
  EXPECT_TRUE(Child<QCheckBox>(d, "chkAutoStar")->isChecked());
  d.reject();

  // A failing read: the general error box, the fields before it filled, the
  // later ones and the autostart tick as they were, the dialog open anyway.
  f.prefix.WriteRegistry(
      "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\ZIRODU\\DAVIV]\r\n"
      "\"Dwbh\"=\"ZQ2\"\r\n\"RemoteHost\"=\"h2\"\r\n\"RemotePort\"=dword:00000011\r\n\r\n");
  f.store.RemoveAutostart();
  d.show();
  EXPECT_TRUE(d.isVisible());
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  // The first key missing from the file is ScanTime, so reading stops there. The text has no added
  // full stop because it ends with a quote, as GeneralErrorText's cases show.
  EXPECT_EQ(f.boxes.shown[0].text, "Failed to get data for 'ScanTime'");
  EXPECT_EQ(f.boxes.shown[0].caption, "检测监管数据上传【V2.0.2】");
  EXPECT_EQ(f.boxes.shown[0].icon, platform::MessageIcon::kError);
  EXPECT_EQ(FieldText(d, "edtDwbh"), "ZQ2");
  EXPECT_EQ(FieldText(d, "edtRemortPort"), "17");
  // 120 is left over from the previous opening, since the failed read never reached edtTime.
  EXPECT_EQ(FieldText(d, "edtTime"), "120");
  EXPECT_TRUE(Child<QCheckBox>(d, "chkAutoStar")->isChecked());
}

TEST(PelvarSet, SavingClosesTheDialogOnlyWhenDone) {
  DialogFixture f;
  TfrmPelvarSet& d = f.dialog;
  d.show();
  // The surrounding spaces are not trimmed; the stored value below keeps them.
  Child<QLineEdit>(d, "edtDwbh")->setText(" zq ");
  // "abc" fails integer conversion. The box shows the message with its full stop added, and the
  // settings key is still absent, so nothing is written before the fields pass validation.
  Child<QLineEdit>(d, "edtTime")->setText("abc");
  QTest::mouseClick(Child<QPushButton>(d, "btnSet"), Qt::LeftButton);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "'abc' is not a valid integer value.");
  EXPECT_TRUE(d.isVisible());
  EXPECT_FALSE(f.store.SettingsKeyExists());

  // No database type chosen: written, the check fails, the dialog closes.
  Child<QLineEdit>(d, "edtTime")->setText("60");
  // With a valid interval the settings are written first, and the database check runs after that.
  // The check's failure still ends in Accepted with the dialog closed.
  QTest::mouseClick(Child<QPushButton>(d, "btnSet"), Qt::LeftButton);
  ASSERT_EQ(f.boxes.shown.size(), 2u);
  EXPECT_EQ(f.boxes.shown[1].text, "中转数据库设置错误！");
  // This box carries no icon, unlike the general error box.
  EXPECT_EQ(f.boxes.shown[1].icon, platform::MessageIcon::kNone);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  // The stored bytes are GBK, so they are converted to UTF-8 before being searched for the
  // literals.
  std::string stored = text::GbkToUtf8(f.prefix.ReadRegistryBytes());
  EXPECT_NE(stored.find("\"Dwbh\"=\" zq \"\r\n"), std::string::npos);
  // 60 is stored as dword 0000003c.
  EXPECT_NE(stored.find("\"ScanTime\"=dword:0000003c\r\n"), std::string::npos);

  // "退出" writes nothing.
  d.show();
  Child<QLineEdit>(d, "edtDwbh")->setText("other");
  QTest::mouseClick(Child<QPushButton>(d, "btnExit"), Qt::LeftButton);
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Rejected);
  // btnExit rejects the dialog and leaves the stored bytes identical to those from the last save.
  EXPECT_EQ(text::GbkToUtf8(f.prefix.ReadRegistryBytes()), stored);
  d.show();
  // Opening again reloads " zq " from the store, so the unsaved "other" is gone.
  EXPECT_EQ(FieldText(d, "edtDwbh"), " zq ");
}

}  // namespace
}  // namespace pelvar::apptest
