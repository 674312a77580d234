// OV-REPT's body: the report program's main loop over its function-key
// bar (print, edit the definition, copies, sequence, range, tools, exit),
// the definition's next sequence number written back, and the chain to
// OV-MAIN or the report definition editor.
#pragma once

#include <string>
#include <string_view>

#include "reports/outputmenu.h"

namespace rept {

inline constexpr std::string_view kMainProgram = output_menu::kMainProgram;
inline constexpr std::string_view kEditorProgram = "OV-RPDEF.EXE";

// The program's running values, for one start of the program.
using ReportProgramState = output_menu::OutputMenuState;
inline ReportProgramState ReportProgram;

// The program body: never returns (every way out is a chain).
[[noreturn]] void ReportOutputMain();

// Writes SequenceNext back into the definition's record of QV86.RPT when
// the run printed a sequence number.
void SaveReportSequenceNumber();
// Chapter output: the date from which changed records print in bold.
void AskBoldChangesDate();
// The "REPORT TOOLS" popup: repeats, hidden records.
void ReportToolsMenu();
// "Enter Number of Copies ": 1 to 255.
void AskReportCopies();
void ShowReportCopies();
using output_menu::CopiesFromAnswer;

}  // namespace rept
