#pragma once

#include <QDialog>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "config/SettingsSave.h"
#include "platform/MessageBox.h"

class QCheckBox;
class QLineEdit;

namespace Ui {
class TfrmPelvarSet;
}

namespace pelvar::relay {
class RelayConnection;
}

namespace pelvar::app {

// The settings dialog frmPelvarSet: created once, hidden, and reused for
// every opening. Opening fills the fields from the store; "设置" validates
// and saves through SettingsSave; "退出" and the close box save nothing.
// Borrows the store, the relay connection (for the check; safe only while
// uploading is stopped) and the boxes. Errors that escape a handler are
// shown in the general error box and the dialog stays open.
class TfrmPelvarSet : public QDialog {
  Q_OBJECT

 public:
  TfrmPelvarSet(config::SettingsStore& store, relay::RelayConnection& relay,
                platform::MessageBoxes& boxes, QWidget* parent = nullptr);
  ~TfrmPelvarSet() override;

  // What the fields hold now, and putting a form into them.
  config::SettingsForm Form() const;
  void SetForm(const config::SettingsForm& form);

  // Handlers, public so that tests can drive them.
  void FormShow();
  void btnSetClick();
  void cmbDBTypeChange(int index);

 protected:
  void showEvent(QShowEvent* event) override;
  // edtTimeKeyPress for edtTime, edtRemortPort and edtDBPort.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowError(const std::exception& error);
  // The controls beside the form's fields they show; the database type
  // list is mapped on its own.
  std::vector<std::pair<QLineEdit*, std::string config::SettingsForm::*>> Edits() const;
  std::vector<std::pair<QCheckBox*, bool config::SettingsForm::*>> Ticks() const;

  std::unique_ptr<Ui::TfrmPelvarSet> ui_;
  platform::MessageBoxes& boxes_;
  config::SettingsSave save_;
};

}  // namespace pelvar::app
