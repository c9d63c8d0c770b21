/*
 * Fills a new form with each text setting's initial value, and looks settings up by value name in
 * table order.
 */
#include "config/SettingsSchema.h"

#include "text/Error.h"

namespace pelvar::config {
SettingsForm::SettingsForm() {
  for (const Setting& setting : Settings()) {
    if (setting.text != nullptr)
      this->*setting.text = setting.initial;
  }
}

const Setting& SettingNamed(const std::string& name) {
  for (const Setting& setting : Settings()) {
    // Rows without a name, such as the autostart row, never match.
    if (setting.name != nullptr && name == setting.name)
      return setting;
  }
  throw Error("no setting '" + name + "'");
}

}  // namespace pelvar::config
