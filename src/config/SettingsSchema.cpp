#include "config/SettingsSchema.h"

#include <array>

#include "text/Error.h"

namespace pelvar::config {
namespace {

using T = SettingType;
using F = SettingsForm;
using R = RunSettings;

// clang-format off
constexpr std::array<Setting, 15> kSettings{{
    // name            type         initial                 form               tick            run text           run number       option            caption                dialog
    {"Dwbh",         T::kText,    "",                     &F::agencyNumber,  nullptr,        &R::agencyNumber,  nullptr,         "--dwbh",         "TEXT",                true},
    {"RemoteHost",   T::kText,    "supervision.example",  &F::remoteHost,    nullptr,        &R::RemoteHost,    nullptr,         "--remote-host",  "HOST",                true},
    {"RemotePort",   T::kNumber,  "13031",                &F::remotePort,    nullptr,        nullptr,           &R::RemotePort,  "--remote-port",  "N",                   true},
    {"ScanTime",     T::kNumber,  "100",                  &F::scanTime,      nullptr,        nullptr,           &R::ScanTime,    "--scan-time",    "SECONDS",             true},
    {nullptr,        T::kFlag,    "",                     nullptr,           &F::autoStart,  nullptr,           nullptr,         "--auto-start",   "",                    true},
    {kAutoSendName,  T::kFlag,    "",                     nullptr,           &F::autoSend,   nullptr,           nullptr,         "--auto-send",    "",                    true},
    {"DBType",       T::kText,    "",                     &F::databaseKind,  nullptr,        &R::databaseKind,  nullptr,         "--db-type",      "MySQL|'SQL Server'",  true},
    {"DBHost",       T::kText,    "127.0.0.1",            &F::dbHost,        nullptr,        &R::DBHost,        nullptr,         "--db-host",      "HOST",                true},
    {"DBName",       T::kText,    "DAVIV",                &F::dbName,        nullptr,        &R::DBName,        nullptr,         "--db-name",      "NAME",                true},
    {"DBUser",       T::kText,    "",                     &F::dbUser,        nullptr,        &R::DBUser,        nullptr,         "--db-user",      "USER",                true},
    {"DBPasswd",     T::kText,    "",                     &F::dbPasswd,      nullptr,        &R::DBPasswd,      nullptr,         "--db-password",  "TEXT",                true},
    {"DBPort",       T::kNumber,  "3306",                 &F::dbPort,        nullptr,        nullptr,           &R::DBPort,      "--db-port",      "N",                   true},
    // The site profile's site code and display name.
    {"SiteCode",     T::kText,    "",                     &F::siteCode,      nullptr,        &R::SiteCode,      nullptr,         "--site-code",    "SQL-VALUE",           false},
    {"SiteName",     T::kText,    "",                     &F::siteName,      nullptr,        &R::SiteName,      nullptr,         "--site-name",    "TEXT",                false},
    // The ODBC driver for a relay on SQL Server, when not the system's
    // default (FreeTDS on Linux, "SQL Server" on Windows).
    {"DBDriver",     T::kText,    "",                     &F::dbDriver,      nullptr,        &R::DBDriver,      nullptr,         nullptr,          nullptr,               false},
}};

constexpr std::array<const char*, 13> kRunReadOrder{
    "DBType", "ScanTime", "Dwbh", "DBHost", "DBName", "DBUser", "DBPasswd",
    "DBPort", "RemoteHost", "RemotePort", "SiteCode", "SiteName", "DBDriver"};
// clang-format on

}  // namespace

SettingsForm::SettingsForm() {
  for (const Setting& setting : kSettings) {
    if (setting.text != nullptr)
      this->*setting.text = setting.initial;
  }
}

std::span<const Setting> Settings() {
  return kSettings;
}

const Setting& SettingNamed(const std::string& name) {
  for (const Setting& setting : kSettings) {
    if (setting.name != nullptr && name == setting.name)
      return setting;
  }
  throw Error("no setting '" + name + "'");
}

std::span<const char* const> RunReadOrder() {
  return kRunReadOrder;
}

db::ConnectionParameters RelayParameters(const RunSettings& settings) {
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
