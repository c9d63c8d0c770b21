#pragma once

#include <windows.h>

#include <memory>

#include "app-win32/resource.h"
#include "config/SettingsSave.h"
#include "platform/MessageBox.h"

namespace pelvar::relay {
class RelayConnection;
}

namespace pelvar::win32 {

// The dialog's controls (IDD_SETTINGS in app.rc), found with GetDlgItem.
// "设置" is IDOK, so Enter presses it, and "退出" IDCANCEL, so Esc and the
// close box do what it does.
enum PelvarSetControl : int {
  btnSet = IDOK,
  btnExit = IDCANCEL,
  GroupBox1 = IDC_SET_GROUP1,
  GroupBox2 = IDC_SET_GROUP2,
  GroupBox1Caption = IDC_SET_GROUP1_CAPTION,  // the blue captions, over the group boxes' frames
  GroupBox2Caption = IDC_SET_GROUP2_CAPTION,
  edtDwbh = IDC_SET_DWBH,
  edtRemortIP = IDC_SET_REMOTE_IP,
  edtRemortPort = IDC_SET_REMOTE_PORT,
  edtTime = IDC_SET_TIME,
  chkAutoStar = IDC_SET_AUTOSTART,
  chkAutoSend = IDC_SET_AUTOSEND,
  cmbDBType = IDC_SET_DB_TYPE,
  edtDBPort = IDC_SET_DB_PORT,
  edtDBHost = IDC_SET_DB_HOST,
  edtDBName = IDC_SET_DB_NAME,
  edtDBUser = IDC_SET_DB_USER,
  edtDBPasswd = IDC_SET_DB_PASSWD,
  Label1 = IDC_SET_LABEL1,  // the captions beside the fields, Label1 to Label11
};

// The settings dialog frmPelvarSet on Windows: created once, hidden, and
// reused for every opening, as the Qt dialog on Linux. Opening fills the
// fields from the store; "设置" validates and saves through
// config::SettingsSave; "退出" and the close box save nothing. Borrows the
// store, the relay connection (for the check; safe only while uploading is
// stopped) and the boxes. Errors that escape a handler are shown in the
// general error box and the dialog stays open.
class TfrmPelvarSet {
 public:
  TfrmPelvarSet(config::SettingsStore& store, relay::RelayConnection& relay,
                platform::MessageBoxes& boxes);
  ~TfrmPelvarSet();
  TfrmPelvarSet(const TfrmPelvarSet&) = delete;
  TfrmPelvarSet& operator=(const TfrmPelvarSet&) = delete;

  // Shows the dialog modally over owner (disabled meanwhile) and returns
  // when it is closed; the outcome is not reported.
  void ShowModal(HWND owner);

  // The dialog window, made by the constructor; hidden while not shown.
  HWND Handle() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pelvar::win32
