#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "cli/CliMessageBoxes.h"
#include "cli/Commands.h"
#include "config/SettingsSave.h"
#include "config/SettingsStore.h"
#include "console/OperatorBoxes.h"
#include "platform/Paths.h"
#include "relay/RelayConnection.h"

namespace pelvar::cli {
namespace {

// The usage text's lines are no wider than this.
constexpr std::size_t kUsageWidth = 88;

// A tick's option that clears it: "--no-auto-send" for "--auto-send".
std::string NoOption(const config::Setting& setting) {
  return std::string("--no-") + (setting.option + 2);
}

// The options, one for each setting of the table that has one: a value's
// option takes its caption, a tick's has its "--no-" form beside it. Those
// of the dialog come first; the others start a line of their own.
std::string UsageText() {
  const std::string head = "usage: pelvar-cli setup ";
  std::string text = head;
  std::size_t column = head.size();
  bool inDialog = true;
  for (const config::Setting& setting : config::Settings()) {
    if (setting.option == nullptr)
      continue;
    const std::string option =
        setting.type == config::SettingType::kFlag
            ? std::string("[") + setting.option + "|" + NoOption(setting) + "]"
            : std::string("[") + setting.option + "=" + setting.caption + "]";
    const bool fits = column + 1 + option.size() <= kUsageWidth;
    if (column > head.size() && (!fits || setting.inDialog != inDialog)) {
      text += "\n" + std::string(head.size(), ' ');
      column = head.size();
    } else if (column > head.size()) {
      text += ' ';
      ++column;
    }
    text += option;
    column += option.size();
    inDialog = setting.inDialog;
  }
  return text +
         "\n"
         "Saves the settings as the settings dialog does. Fields not given keep what the\n"
         "dialog would show: the stored values when the settings exist, else its initial\n"
         "contents. Giving --db-type without --db-port proposes the type's port.\n"
         "--site-code (the last value of the server statements: a number, or a text in\n"
         "single quotes such as 'A01'), --site-name (the window's header) and --db-driver\n"
         "(the ODBC driver for SQL Server when not the system's default) are not in the\n"
         "dialog; they are written once the save is not refused, empty to clear.\n";
}

int Usage(const std::string& problem) {
  if (!problem.empty())
    std::fprintf(stderr, "pelvar-cli setup: %s\n", problem.c_str());
  std::fputs(UsageText().c_str(), stderr);
  return 2;
}

// A site code goes verbatim into every server statement, so it must be one
// complete SQL value: a decimal number, or a text in single quotes with
// inner quotes doubled. Empty clears it.
bool IsSiteCode(const std::string& value) {
  if (value.empty())
    return true;
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    const std::string inner = value.substr(1, value.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
      const auto c = static_cast<unsigned char>(inner[i]);
      if (c < 0x20 || c == '\\')
        return false;
      if (c == '\'' && (i + 1 >= inner.size() || inner[++i] != '\''))
        return false;
    }
    return true;
  }
  std::size_t pos = value[0] == '-' ? 1 : 0;
  const std::size_t digits = value.find_first_not_of("0123456789", pos);
  if (digits == pos)
    return false;
  if (digits == std::string::npos)
    return true;
  return value[digits] == '.' && digits + 1 < value.size() &&
         value.find_first_not_of("0123456789", digits + 1) == std::string::npos;
}

// The program the autostart entry starts: the GUI beside this executable.
std::string GuiExecutablePath() {
  std::filesystem::path self = platform::ExecutablePath();
  // pelvar.exe beside pelvar-cli.exe on Windows.
  return (self.parent_path() / ("pelvar" + self.extension().string())).string();
}

}  // namespace

int SetupCommand(const std::vector<std::string>& arguments) {
  config::SettingsForm form;
  std::map<std::string, std::string> texts;
  std::map<std::string, bool> ticks;
  // The options by name, from the table; a tick's option sets it, its
  // "--no-" form clears it.
  std::map<std::string, const config::Setting*> valueOptions;
  std::map<std::string, std::pair<const config::Setting*, bool>> tickOptions;
  for (const config::Setting& setting : config::Settings()) {
    if (setting.option == nullptr)
      continue;
    if (setting.type == config::SettingType::kFlag) {
      tickOptions[setting.option] = {&setting, true};
      tickOptions[NoOption(setting)] = {&setting, false};
    } else {
      valueOptions[setting.option] = &setting;
    }
  }

  // Options as "--name=value" or "--name value"; a value may be empty.
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--help" || argument == "-h") {
      std::fputs(UsageText().c_str(), stdout);
      return 0;
    }
    std::string name = argument;
    std::string value;
    bool hasValue = false;
    if (auto equals = argument.find('='); equals != std::string::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
      hasValue = true;
    }
    if (tickOptions.count(name) != 0) {
      if (hasValue)
        return Usage(name + " takes no value");
      ticks[name] = true;
      continue;
    }
    if (valueOptions.count(name) == 0)
      return Usage("unknown option '" + argument + "'");
    if (!hasValue) {
      if (i + 1 >= arguments.size())
        return Usage(name + " needs a value");
      value = arguments[++i];
    }
    texts[name] = value;
  }
  if (auto code = texts.find("--site-code"); code != texts.end() && !IsSiteCode(code->second))
    return Usage("--site-code must be a number or a text in single quotes, such as 7 or 'A01'");
  for (const config::Setting& setting : config::Settings()) {
    if (setting.type == config::SettingType::kFlag && ticks.count(setting.option) &&
        ticks.count(NoOption(setting)))
      return Usage(setting.option + (" and " + NoOption(setting)) + " exclude each other");
  }
  if (auto type = texts.find("--db-type"); type != texts.end()) {
    std::string entry = config::DatabaseKindEntry(type->second);
    if (entry.empty() && !type->second.empty()) {
      return Usage("--db-type must be MySQL or 'SQL Server'");
    }
    type->second = entry;
  }

  CliMessageBoxes boxes;
  config::SettingsStore store;
  relay::RelayConnection relay;
  config::SettingsSave save(store, relay, boxes);

  // What the dialog shows when it opens. A value that cannot be read is
  // reported, and the fields after it keep the dialog's initial contents,
  // as in the dialog.
  try {
    save.Load(form);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", console::GeneralErrorText(error.what()).c_str());
  }

  // Values of the settings key that the dialog does not show are written
  // after its save.
  std::vector<const config::Setting*> keyValues;
  for (const auto& [name, value] : texts) {
    const config::Setting& setting = *valueOptions.at(name);
    form.*setting.text = value;
    if (!setting.inDialog)
      keyValues.push_back(&setting);
  }
  for (const auto& [name, given] : ticks) {
    const auto& [setting, tick] = tickOptions.at(name);
    form.*setting->tick = tick;
  }
  if (texts.count("--db-type") && !texts.count("--db-port") && !form.databaseKind.empty()) {
    form.dbPort = config::ProposedDatabasePort(form.databaseKind);
  }

  try {
    config::SaveResult result = save.Save(form, GuiExecutablePath());
    if (result == config::SaveResult::kRefused)
      return 1;
    if (!keyValues.empty()) {
      // A key that cannot be opened makes the first write fail with its message.
      store.OpenSettingsKey(true);
      for (const config::Setting* setting : keyValues)
        store.WriteFrom(*setting, form);
      store.CloseSettingsKey();
    }
    return 0;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s\n", console::GeneralErrorText(error.what()).c_str());
    return 1;
  }
}

}  // namespace pelvar::cli
