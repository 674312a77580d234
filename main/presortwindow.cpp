// Texts of the previous presort window.
#include "main/presortwindow.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace ovmain {

std::string_view MailClassName(int mail_class) {
  switch (mail_class) {
    case 1: return "First Class";
    case 2: return "Second Class";
    case 3: return "Third Class";
    default: return {};
  }
}

std::string_view OutputOrderName(int order) {
  switch (order) {
    case 1: return "Sack Level Order";
    case 2: return "ZIP Code Order";
    case 3: return "BMC Order";
    case 4: return "Reverse Sack Level Order";
    default: return {};
  }
}

std::string_view AutomationLine(const PresortSummary& s) {
  if (s.TrayBased != 0) return " Tray-Based ZIP+4 Automation ";
  if (s.PackageBased != 0 && s.ZipPlus4NonBarcoded != 0) return " Pack-Based ZIP+4 Automation ";
  if (s.PackageBased != 0 && s.TwoTier != 0) return " 2-Tier Pack-Based Automation ";
  if (s.PackageBased != 0) return " 3-Tier Pack-Based Automation ";
  if (s.FlatSize != 0) return " Barcoded Flat Automation ";
  return {};
}

std::string ZipPlus4Percent(const PresortSummary& s) {
  // The presort stores the share with 0.0005 added for rounding, so a list
  // that is all ZIP+4 stores 1.0005: that is 100 %, never more.
  constexpr float kLargestShare = 1.0005f + 1e-6f;
  const float share = s.ZipPlus4Share;
  const bool usable = std::isfinite(share) && share >= 0.0f && share <= kLargestShare;
  return fmt::format("{:.1f}", usable ? std::min(share * 100.0, 100.0) : 0.0);
}

}  // namespace ovmain
