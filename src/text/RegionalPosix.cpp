/*
 * Gives the RegionalForms defaults unchanged, with no system lookup.
 */
#include "text/RegionalSystem.h"

namespace pelvar::text::regional_system {

RegionalForms ReadMachineForms() {
  return RegionalForms{};
}

}  // namespace pelvar::text::regional_system
