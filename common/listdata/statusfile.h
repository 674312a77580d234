// The list status file <list>.INF: the history of the work done on a list.
//
// A text file of exactly 55 lines of at most 80 characters beside the
// list's data file (the list's base path + ".INF"), with a block per kind
// of work, newest line first:
//   line 1       "              Status file for " + the list description
//   lines 2-3    maintenance headings, lines 4-13 maintenance runs (OV-MAINT)
//   line 14      labels heading, lines 15-19 label runs (OV-LABRP)
//   line 31      reports heading, lines 32-36 report runs (OV-REPT)
//   line 37      forms heading, lines 38-42 form runs (OV-FORMS)
//   line 43      import heading, lines 44-48 imports (OV-TRNSF)
//   line 49      export heading, lines 50-54 exports (OV-MERGE)
// Every program that works on lists installs the logger at start-up
// (InstallStatusLogger); its exit procedure writes the run's line at the
// program's end, whatever the way it ends (a normal end, a chain to the
// next program, a run-time error, an end signal). The running program is
// known by its own file name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view kStatusFileExtension = ".INF";
inline constexpr int kStatusFileLines = 55;
inline constexpr std::size_t kStatusLineLength = 80;
inline constexpr std::size_t kStatusSequenceWidth = 24;

using StatusFileLines = std::array<std::string, kStatusFileLines>;  // line n is [n - 1]

// The logger's state for the run.
struct StatusLoggerState {
  int StartMinute = 0;        // minutes since midnight at the start
  int EndMinute = 0;          // at the end; taken at the exit when not set
  bool EndSet = false;
  // The maintenance program's counters.
  long Adds = 0;
  long Changes = 0;
  long Deletions = 0;
  long Hides = 0;
  // The run's count of the other programs: labels, reports, forms printed,
  // records imported; the merge program's running counter (one more than
  // the records exported). The programs add to it (CountStatusRun).
  long RunCount = 0;
};
inline StatusLoggerState StatusLog;

// The unit's state between calls.
struct StatusFileState {
  // The running program's name as the logger knows it ("OV-LABRP.EXE"): this
  // when set (tests), else the program file's name in upper case, ".EXE"
  // added when it has no extension.
  std::string StatusProgramOverride;
};
inline StatusFileState StatusFile;
[[nodiscard]] std::string StatusProgramName();

// Unit start-up: the start time is now, no end time, every counter 0, and
// WriteStatusEntry goes to the head of the exit procedure chain. Every
// program that works on lists calls it in its common start-up.
void InstallStatusLogger();
// Adds the pieces of one run (labels, reports or forms printed, records
// imported) to the run's count that the status line shows.
void CountStatusRun(long count);
// The line's sequence text is the description of the current processing
// sequence (Config.SequenceDescription): "Record Number Sequence" from the
// definition files' start-up step, the name ShowSequenceName shows after a
// sequence is chosen, or the imported file (SetStatusImportText).
// Exit procedure: nothing when the directory header's HistoryEnabled is 0,
// no list is current or the list's HistoryOff is set. Otherwise the file is
// loaded (built new when missing), the running program's line added, and
// the file written back only when a line was added. A read or write error
// ends the program through the run-time error handler.
void WriteStatusEntry();

// The sequence text of an import: the file's name part in upper case, and
// "-Rec # Merge" or "-Index Merge" when the import merged into existing
// records by record number or by index.
enum class ImportMergeKind { None, RecordNumber, Index };
void SetStatusImportText(std::string_view file_name, ImportMergeKind merge);

// The file as lines: false when it does not exist (the lines are then the
// headings of a new file for the description). A read error is a DOS error
// in `error`. Lines are cut to 80 characters; missing lines are empty, lines
// past 55 are dropped.
[[nodiscard]] bool LoadStatusFile(std::string_view name, std::string_view description, StatusFileLines& lines,
                                  int& error);
// The headings of a new file.
[[nodiscard]] StatusFileLines NewStatusFile(std::string_view description);
// Writes the 55 lines with CR LF (a new file renamed over the old one);
// returns the DOS error.
[[nodiscard]] int SaveStatusFile(std::string_view name, const StatusFileLines& lines);
// A run's line at line `first` of its block (the four lines below it move
// down, the fifth falls off): two blanks, the date, a blank, the time, the
// count right-aligned in 9 with separators, a blank, the sequence text in
// 24 (arrows 24 and 25 written "/" and "\"), " in " and the elapsed time.
// Nothing for a count of 0; false then.
bool AddStatusLine(StatusFileLines& lines, int first, long count, std::string_view date_text,
                   std::string_view time_text, std::string_view sequence_text, std::string_view elapsed_text);
// " < 1 minute", " 5 minutes", " 60 minutes", "2 hours 5 minutes": the
// minutes from start to end (a run over midnight adds 1440).
[[nodiscard]] std::string ElapsedText(int start_minute, int end_minute);
[[nodiscard]] int MinutesOfDay(int hour, int minute);
