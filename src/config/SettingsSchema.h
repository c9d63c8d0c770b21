#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "db/Connection.h"
#include "platform/Autostart.h"

namespace pelvar::config {

// The settings key, from the root, and the logon autostart entry's name (a
// value of the Run key on Windows, the desktop file's name on Linux).
inline constexpr const char* kSettingsKeyPath = "SOFTWARE\\ZIRODU\\DAVIV";
inline constexpr const char* kAutostartValueName = platform::kAutostartName;

// The settings one run needs, named after their values. A plain copy.
struct RunSettings {
  std::string databaseKind;
  std::int32_t ScanTime = 0;
  std::string agencyNumber;
  std::string DBHost;
  std::string DBName;
  std::string DBUser;
  std::string DBPasswd;
  std::int32_t DBPort = 0;
  std::string RemoteHost;
  std::int32_t RemotePort = 0;
  // Empty when absent.
  std::string SiteCode;
  std::string SiteName;
  std::string DBDriver;
};

// The settings as the settings dialog and `pelvar-cli setup` hold them:
// texts exactly as typed (numbers too), the ticks, and the chosen database
// type entry (empty when none is chosen). A new form holds the dialog's
// contents at its first opening.
struct SettingsForm {
  SettingsForm();

  std::string agencyNumber;
  std::string remoteHost;
  std::string remotePort;
  std::string scanTime;
  bool autoStart = false;
  bool autoSend = false;
  std::string databaseKind;
  std::string dbHost;
  std::string dbName;
  std::string dbUser;
  std::string dbPasswd;
  std::string dbPort;
  // Not in the dialog.
  std::string siteCode;
  std::string siteName;
  std::string dbDriver;
};

// A value's registry type: text, DWORD, or a DWORD read as a tick.
enum class SettingType { kText, kNumber, kFlag };

// One setting: its value in the settings key, the form's field that holds
// it and the run's field it fills (none for IsAutoSend, which the run reads
// on its own), its `pelvar-cli setup` option and the caption of the
// option's value in the usage text. A flag's option also has its "--no-"
// form. The autostart entry is the one row without a value name.
struct Setting {
  const char* name;
  SettingType type;
  // The dialog's contents before the first save.
  const char* initial;
  std::string SettingsForm::*text;
  bool SettingsForm::*tick;
  std::string RunSettings::*runText;
  std::int32_t RunSettings::*runNumber;
  const char* option;
  const char* caption;
  // Shown in the settings dialog: read, validated and written by its save.
  bool inDialog;
};

inline constexpr const char* kAutoSendName = "IsAutoSend";
// Optional: 0 turns the tray balloons about refusals and unreachable
// servers off; absent counts as 1. Not part of the form.
inline constexpr const char* kNotifyName = "Notify";

// Every setting in the dialog's order, which is the order its opening reads
// and its save writes; those the dialog does not show follow.
// clang-format off
inline constexpr std::array<Setting, 15> kSettings{{
    // name         type                  initial                form                         tick                      run text                    run number                option           caption               dialog
    {"Dwbh",        SettingType::kText,   "",                    &SettingsForm::agencyNumber, nullptr,                  &RunSettings::agencyNumber, nullptr,                  "--dwbh",        "TEXT",               true},
    {"RemoteHost",  SettingType::kText,   "supervision.example", &SettingsForm::remoteHost,   nullptr,                  &RunSettings::RemoteHost,   nullptr,                  "--remote-host", "HOST",               true},
    {"RemotePort",  SettingType::kNumber, "13031",               &SettingsForm::remotePort,   nullptr,                  nullptr,                    &RunSettings::RemotePort, "--remote-port", "N",                  true},
    {"ScanTime",    SettingType::kNumber, "100",                 &SettingsForm::scanTime,     nullptr,                  nullptr,                    &RunSettings::ScanTime,   "--scan-time",   "SECONDS",            true},
    {nullptr,       SettingType::kFlag,   "",                    nullptr,                     &SettingsForm::autoStart, nullptr,                    nullptr,                  "--auto-start",  "",                   true},
    {kAutoSendName, SettingType::kFlag,   "",                    nullptr,                     &SettingsForm::autoSend,  nullptr,                    nullptr,                  "--auto-send",   "",                   true},
    {"DBType",      SettingType::kText,   "",                    &SettingsForm::databaseKind, nullptr,                  &RunSettings::databaseKind, nullptr,                  "--db-type",     "MySQL|'SQL Server'", true},
    {"DBHost",      SettingType::kText,   "127.0.0.1",           &SettingsForm::dbHost,       nullptr,                  &RunSettings::DBHost,       nullptr,                  "--db-host",     "HOST",               true},
    {"DBName",      SettingType::kText,   "DAVIV",               &SettingsForm::dbName,       nullptr,                  &RunSettings::DBName,       nullptr,                  "--db-name",     "NAME",               true},
    {"DBUser",      SettingType::kText,   "",                    &SettingsForm::dbUser,       nullptr,                  &RunSettings::DBUser,       nullptr,                  "--db-user",     "USER",               true},
    {"DBPasswd",    SettingType::kText,   "",                    &SettingsForm::dbPasswd,     nullptr,                  &RunSettings::DBPasswd,     nullptr,                  "--db-password", "TEXT",               true},
    {"DBPort",      SettingType::kNumber, "3306",                &SettingsForm::dbPort,       nullptr,                  nullptr,                    &RunSettings::DBPort,     "--db-port",     "N",                  true},
    // The site profile's site code and display name.
    {"SiteCode",    SettingType::kText,   "",                    &SettingsForm::siteCode,     nullptr,                  &RunSettings::SiteCode,     nullptr,                  "--site-code",   "SQL-VALUE",          false},
    {"SiteName",    SettingType::kText,   "",                    &SettingsForm::siteName,     nullptr,                  &RunSettings::SiteName,     nullptr,                  "--site-name",   "TEXT",               false},
    // The ODBC driver for a relay on SQL Server, when not the system's
    // default (FreeTDS on Linux, "SQL Server" on Windows).
    {"DBDriver",    SettingType::kText,   "",                    &SettingsForm::dbDriver,     nullptr,                  &RunSettings::DBDriver,     nullptr,                  "--db-driver",   "NAME",               false},
}};
// clang-format on
inline constexpr std::span<const Setting> Settings() {
  return kSettings;
}

// The setting of the value called name; throws when there is none.
const Setting& SettingNamed(const std::string& name);

// The values LoadRunSettings reads, in its order: the first failing read is
// the one it reports.
// clang-format off
inline constexpr std::array<const char*, 13> kRunReadOrder{
    "DBType", "ScanTime", "Dwbh", "DBHost", "DBName", "DBUser", "DBPasswd",
    "DBPort", "RemoteHost", "RemotePort", "SiteCode", "SiteName", "DBDriver"};
// clang-format on
inline constexpr std::span<const char* const> RunReadOrder() {
  return kRunReadOrder;
}

// The interval the dialog admits, in seconds, and its refusal; uploading
// refuses any other interval found in the settings too.
inline constexpr std::int32_t kScanTimeLeast = 60;
inline constexpr std::int32_t kScanTimeMost = 300;
inline constexpr const char* kScanTimeOutOfRange = "数据上传间隔 限制在60-300秒之间！";
constexpr bool ScanTimeAdmitted(std::int32_t seconds) {
  return seconds >= kScanTimeLeast && seconds <= kScanTimeMost;
}

// The relay connection's parameters: DBType, DBHost, DBName, DBUser, the
// password, DBPort, DBDriver. The one mapping from settings to a relay connection.
inline db::ConnectionParameters RelayParameters(const RunSettings& settings) {
  db::ConnectionParameters parameters;
  parameters.databaseKind = settings.databaseKind;
  parameters.server = settings.DBHost;
  parameters.database = settings.DBName;
  parameters.userName = settings.DBUser;
  parameters.password = settings.DBPasswd;
  parameters.port = settings.DBPort;
  parameters.odbcDriver = settings.DBDriver;
  return parameters;
}

}  // namespace pelvar::config
