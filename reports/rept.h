// OV-REPT's body: the report program's main loop over its function-key
// bar (print, edit the definition, copies, sequence, range, tools, exit),
// the definition's next sequence number written back, and the chain to
// OV-MAIN or the report definition editor.
#pragma once

#include <string>
#include <string_view>

namespace rept {

inline constexpr std::string_view kMainProgram = "OV-MAIN.EXE";
inline constexpr std::string_view kEditorProgram = "OV-RPDEF.EXE";

// The program's running values, for one start of the program.
struct ReportProgramState {
  int Menu = 0;
  int Copies = 1;
  long RangeStart = 1;
  long RangeEnd = 0;
  bool FirstPass = true;
  bool Printed = false;
  bool ShowHidden = false;
  std::string RepeatName;  // the repeat field's caption, empty without one
  int NextChoice = 0;
};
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
// The copies an answer gives: blank, 0 or less 1; false above 255.
[[nodiscard]] bool CopiesFromAnswer(std::string_view answer, int& copies);

}  // namespace rept
