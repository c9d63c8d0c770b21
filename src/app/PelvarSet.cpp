/*
 * Keeps the settings dialog's controls and a config::SettingsForm in step. Edits and Ticks pair
 * each control with a pointer to the form member it shows, so Form and SetForm copy every field in
 * one loop each, with the database type list handled apart. A show the program asks for loads the
 * stored values through SettingsSave::Load, the set button saves through SettingsSave::Save, and
 * picking a database type proposes its port. An event filter keeps three fields to digits, and
 * exceptions from loading or saving go to the general error box while the dialog stays open.
 */
#include "app/PelvarSet.h"

#include <QKeyEvent>
#include <QShowEvent>

#include "app/PelvarFont.h"
#include "console/OperatorBoxes.h"
#include "platform/Paths.h"
#include "ui_PelvarSet.h"

namespace pelvar::app {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}
std::string S(const QString& text) {
  return text.toStdString();
}

// Keys that move between controls or close the dialog; they are not typed
// characters, so the digits-only filter lets them through.
bool IsDialogKey(int key) {
  return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape ||
         key == Qt::Key_Tab || key == Qt::Key_Backtab;
}

}  // namespace

TfrmPelvarSet::TfrmPelvarSet(config::SettingsStore& store, relay::RelayConnection& relay,
                             platform::MessageBoxes& boxes, QWidget* parent)
    : QDialog(parent),
      ui_(std::make_unique<Ui::TfrmPelvarSet>()),
      boxes_(boxes),
      save_(store, relay, boxes) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(378, 319);

  QFont font = PelvarFont();
  font.setPointSize(9);
  setFont(font);
  for (QWidget* group :
       {static_cast<QWidget*>(ui_->GroupBox1), static_cast<QWidget*>(ui_->GroupBox2)}) {
    group->setStyleSheet(QStringLiteral("QGroupBox::title { color: blue; }"));
  }
  QPalette red = ui_->edtDwbh->palette();
  red.setColor(QPalette::Text, Qt::red);
  ui_->edtDwbh->setPalette(red);

  // Starts every control from a default-constructed form, so the first Form() read in FormShow
  // never sees whatever the designer file put in them.
  SetForm(config::SettingsForm());

  for (QLineEdit* field : {ui_->edtTime, ui_->edtRemortPort, ui_->edtDBPort}) {
    field->installEventFilter(this);
  }
  // activated comes from the operator's pick only, so filling the list from
  // the store proposes no port.
  connect(ui_->cmbDBType, &QComboBox::activated, this, &TfrmPelvarSet::cmbDBTypeChange);
  connect(ui_->btnSet, &QPushButton::clicked, this, &TfrmPelvarSet::btnSetClick);
  connect(ui_->btnExit, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmPelvarSet::~TfrmPelvarSet() = default;

std::vector<std::pair<QLineEdit*, std::string config::SettingsForm::*>> TfrmPelvarSet::Edits()
    const {
  return {{ui_->edtDwbh, &config::SettingsForm::agencyNumber},
          {ui_->edtRemortIP, &config::SettingsForm::remoteHost},
          {ui_->edtRemortPort, &config::SettingsForm::remotePort},
          {ui_->edtTime, &config::SettingsForm::scanTime},
          {ui_->edtDBHost, &config::SettingsForm::dbHost},
          {ui_->edtDBName, &config::SettingsForm::dbName},
          {ui_->edtDBUser, &config::SettingsForm::dbUser},
          {ui_->edtDBPasswd, &config::SettingsForm::dbPasswd},
          {ui_->edtDBPort, &config::SettingsForm::dbPort}};
}

std::vector<std::pair<QCheckBox*, bool config::SettingsForm::*>> TfrmPelvarSet::Ticks() const {
  return {{ui_->chkAutoStar, &config::SettingsForm::autoStart},
          {ui_->chkAutoSend, &config::SettingsForm::autoSend}};
}

config::SettingsForm TfrmPelvarSet::Form() const {
  config::SettingsForm form;
  for (const auto& [edit, field] : Edits())
    form.*field = S(edit->text());
  for (const auto& [box, field] : Ticks())
    form.*field = box->isChecked();
  // With nothing selected the index is -1 and the kind is the empty string rather than any text of
  // the list.
  form.databaseKind =
      ui_->cmbDBType->currentIndex() < 0 ? std::string() : S(ui_->cmbDBType->currentText());
  return form;
}

void TfrmPelvarSet::SetForm(const config::SettingsForm& form) {
  for (const auto& [edit, field] : Edits())
    edit->setText(Q(form.*field));
  for (const auto& [box, field] : Ticks())
    box->setChecked(form.*field);
  std::string entry = config::DatabaseKindEntry(form.databaseKind);
  // An empty entry clears the selection, and so does a name the list lacks, since findText then
  // returns -1 as well.
  ui_->cmbDBType->setCurrentIndex(entry.empty() ? -1 : ui_->cmbDBType->findText(Q(entry)));
}

void TfrmPelvarSet::ShowError(const std::exception& error) {
  console::ShowGeneralError(boxes_, error.what());
}

void TfrmPelvarSet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, such as restoring the dialog from
  // minimized; only shows the program asks for, like exec, reload the fields.
  if (!event->spontaneous())
    FormShow();
}

void TfrmPelvarSet::FormShow() {
  // Each field takes its value right after the read: when a read fails the
  // fields before it show the stored values and the later ones keep theirs.
  config::SettingsForm form = Form();
  try {
    save_.Load(form);
  } catch (const std::exception& error) {
    // The fields are filled before the error box opens, so the operator sees what was read while
    // reading the message.
    SetForm(form);
    ShowError(error);
    return;
  }
  SetForm(form);
}

void TfrmPelvarSet::btnSetClick() {
  try {
    // Any result but kRefused closes the dialog with accept, which ends exec; a refusal or an
    // exception keeps it open with the operator's entries.
    if (save_.Save(Form(), platform::ExecutablePath()) != config::SaveResult::kRefused)
      accept();
  } catch (const std::exception& error) {
    ShowError(error);
  }
}

void TfrmPelvarSet::cmbDBTypeChange(int index) {
  // The proposed port replaces whatever edtDBPort holds, even a port the operator typed.
  ui_->edtDBPort->setText(Q(config::ProposedDatabasePort(S(ui_->cmbDBType->itemText(index)))));
}

bool TfrmPelvarSet::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString typed = key->text();
    // Keys with no text, such as the arrows, Delete or Home, pass untouched, as do the dialog keys
    // even though some of them carry a non-digit text.
    if (!typed.isEmpty() && !IsDialogKey(key->key())) {
      for (QChar c : typed) {
        // Backspace arrives as "\b" and is let through; typing "a" in edtTime is swallowed, while
        // "7" goes on to the field.
        bool passes = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('\b');
        if (!passes)
          return true;  // discarded
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

}  // namespace pelvar::app
