// What the report and the forms program share around their print runs:
// the running values of one start of the program, the start-up of the
// list and its units, the copies, sequence and range prompts, the repeat
// field, the menu choice and the ways out.
#pragma once

#include <string>
#include <string_view>

#include "common/output/reportdef.h"

namespace output_menu {

inline constexpr std::string_view kMainProgram = "OV-MAIN.EXE";

enum MainChoice : int {
  kChoiceHelp = 1,
  kChoicePrint = 2,
  kChoiceEdit = 3,
  kChoiceCopies = 5,
  kChoiceSequence = 6,
  kChoiceRange = 7,
  kChoiceTools = 8,
  kChoiceExit = 10,
};

// The program's running values, for one start of the program.
struct OutputMenuState {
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

// What the menu's print, edit, tools and exit choices do in a program.
struct OutputMenuActions {
  void (*Print)();
  void (*Edit)();  // chains away
  void (*Tools)();
  void (*Exit)();
};
// The main loop: the repeat state and the sequence name shown, a choice
// read (help, copies, sequence and range are the same in both programs).
[[noreturn]] void RunOutputMenu(OutputMenuState& state, const OutputMenuActions& actions);

// The units of an output program started, the list's layout loaded and its
// data file opened; no list or layout chains to OV-MAIN.
void StartOutputProgram(OutputMenuState& state);
// The range: 1 to the records of the current sequence.
void SetRangeToSequence(OutputMenuState& state);
[[noreturn]] void LeaveFor(std::string_view program);
void WriteActiveEntry();

// The choice read from the menu bar, the preselected one first (print
// when none is).
[[nodiscard]] int NextChoice(OutputMenuState& state);
// "Do Not Use Repeats", "Use Repeats" or "Use n Repeats" at column 62 of
// row 23.
void ShowRepeatState(const OutputMenuState& state);
// The repeat choice on the list's record screen (repeatchoice.h): a field
// that holds each record's count, or a fixed count; the field's caption is
// kept.
void AskRepeats(OutputMenuState& state, std::string_view title);
// Choice 6: the first pass is over, the sequence chosen.
void ChooseSequence(OutputMenuState& state);
// Choice 7: the record range; print is preselected next.
void ChooseRange(OutputMenuState& state);
// The first print's sequence choice; false when the operator cancelled it.
[[nodiscard]] bool ChooseFirstSequence(OutputMenuState& state);
// "Enter Number of Copies ": 1 to 255.
void AskCopies(OutputMenuState& state);
void ShowCopies(const OutputMenuState& state);
// The copies an answer gives: blank, 0 or less 1; false above 255.
[[nodiscard]] bool CopiesFromAnswer(std::string_view answer, int& copies);
// Choice 10: message 17 with "Print" when nothing was printed (false for
// anything but Y); otherwise the sort file goes and the list entry is
// written with function code 0.
[[nodiscard]] bool ReadyToLeave(const OutputMenuState& state);

// SequenceNext of the definition held in memory set from the number and
// that header written over its record (record `record` of the build's
// header file); a write error ends the program.
void WriteSequenceNext(DefinitionBuild build, DefinitionHeader& header, int record, long number);

}  // namespace output_menu
