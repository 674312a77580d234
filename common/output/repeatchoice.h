// The repeat choice of a label or report run: the list's record screen with
// the fields that can hold each record's repeat count (numeric, digits and
// calculated fields) lit, or a fixed count (RepeatCountForRecord,
// labelrun.h, reads the choice).
#pragma once

#include <string_view>

#include "common/screen/definitions.h"

inline constexpr std::string_view kRepeatsHelp = "REPEATS";
inline constexpr std::string_view kRepeatCountPrompt = "Repeat Item How Many Times? ";
// The window's title names what the program prints.
inline constexpr std::string_view kRepeatLabelsTitle = "Repeat Labels By";
inline constexpr std::string_view kRepeatReportLinesTitle = "Repeat Report Lines By";
inline constexpr std::string_view kRepeatFormsTitle = "Repeat Forms By";

// The record screen under `title`: Return or F2 chooses the field under
// the cursor, F7 asks for a fixed count, F9 drops the field, F1 helps, F10
// leaves as it was. A layout without such fields goes straight to the count. Afterwards
// only calculated fields keep their skip marks.
void AskRepeats(std::string_view title);
// "Repeat Item How Many Times? ", 6 characters, the current count first.
void AskRepeatCount();
// The repeat choice on row 23 from `column` on: "Use n Repeats" for a fixed
// count (it wins over the field), "Use Repeats" for a field, else "Do Not
// Use Repeats".
void ShowRepeatChoice(int column);
// A numeric, digits or calculated input field (RepeatFieldCandidates).
[[nodiscard]] bool CanHoldRepeatCount(const DefinitionField& field);
