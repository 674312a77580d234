// The texts of the "Previous Presort Data" window the label menu shows
// before it offers to print from the last presort (common/output's
// PresortSummary, read from <list>.PRE).
#pragma once

#include <string>
#include <string_view>

#include "common/output/presortfiles.h"

namespace ovmain {

// "First Class", "Second Class", "Third Class"; empty for another class.
[[nodiscard]] std::string_view MailClassName(int mail_class);
// "Sack Level Order" ... "Reverse Sack Level Order"; empty outside 1 to 4.
[[nodiscard]] std::string_view OutputOrderName(int order);
// The automation line for the summary's flags; empty without automation.
[[nodiscard]] std::string_view AutomationLine(const PresortSummary& summary);
// The ZIP+4 share as a percentage with one decimal ("75.0"); a stored share
// that is not a number from 0 to 1 shows as "0.0".
[[nodiscard]] std::string ZipPlus4Percent(const PresortSummary& summary);

}  // namespace ovmain
