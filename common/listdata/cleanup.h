// Field clean-up: text filters (case, blanks, control characters, a set of
// characters to remove) applied to every input field of a record. The
// transfer program offers it for imported records, with its settings from
// screen 37 or from a batch script.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/screen/definitions.h"

inline constexpr std::size_t kCleanupFilterLength = 30;

struct CleanupOptions {
  bool StripSpace = false;   // STRIP_SPACE: leading blanks gone, single blanks between words
  bool StripLead = false;    // STRIP_LEAD: leading blanks and control characters gone
  bool UpperCase = false;    // UPPERCASE
  bool MixedCase = false;    // MIXEDCASE: proper case; off whenever UPPERCASE is on
  std::string Filter;        // FILTER: up to 30 characters to remove
  bool WithSpace = false;    // WITH_SPACE: filtered characters become blanks
  bool StripCtrl = true;     // STRIP_CTRL: control characters removed
  bool StripHi = true;       // STRIP_HI: bit 7 of every character cleared
  bool StripLead0 = false;   // STRIP_LEAD0: leading zeros removed
  // The summary switch: on when any filter is asked for (WITH_SPACE alone
  // does not count). A program starts with it off: an operator turns
  // clean-up on in the dialog, a batch script through its variables.
  bool Wanted = false;
};
inline CleanupOptions Cleanup;

// The options' defaults, and the summary switch.
void ResetCleanupOptions();
// Sets Cleanup.Wanted from the options (MIXEDCASE off under UPPERCASE first).
void SettleCleanupOptions();
// The options applied to one text in their order: STRIP_HI, STRIP_CTRL,
// FILTER, STRIP_LEAD, STRIP_SPACE, UPPERCASE, MIXEDCASE (not for state,
// ZIP, ZIP+4, carrier route, footnote and address record type fields),
// STRIP_LEAD0 (not for ZIP, ZIP+4, date, digits, carrier route and
// delivery point code fields).
[[nodiscard]] std::string CleanFieldText(std::string text, std::uint8_t field_type);
// Screen 37: the options as "Y"/"N" and the filter characters in its
// fields 2, 4, ... 18 (each behind its label); read back "Y" = on, then
// settled.
void CleanupOptionsToScreen(DefinitionHeader& screen);
void CleanupOptionsFromScreen(const DefinitionHeader& screen);
// The clean-up dialog: screen 37 in a window with the options as they
// stand; F2 takes what was typed, F10 leaves them as they were. The
// summary switch is settled either way. Nothing is shown in batch mode.
void EditCleanupOptions();
// The switches of a batch run from nine of the program's batch variables
// from `first_variable` on, in their order: STRIP_SPACE STRIP_LEAD
// UPPERCASE MIXEDCASE FILTER WITH_SPACE STRIP_CTRL STRIP_HI STRIP_LEAD0 (Y
// or T is on), then settled.
void TakeBatchCleanupOptions(int first_variable);
// Every input field of the layout: its text (lookup fields by their code),
// cleaned, stored back into the record buffer.
void CleanRecordFields(DefinitionHeader& layout);
