// The progress window of long runs and the disk space checks of programs
// that write work files.
//
// Every run over the names of a list (sorts, presorts, transfers, merges,
// exports, print runs) shows the same window: how many names there are, how
// many were processed, bypassed and included, a 50-column bar over a percent
// scale, the elapsed time and the estimated clock time of completion. The
// run's pause check (CheckPauseKey, messages.h) handles F5 (pause), F9
// (display off and on: ProgressDisplayOff) and F10 (cancel: RunCancelled).
// The bar and times are redrawn only every total div 50 calls (at most every
// 1000), so the display costs little on large lists.
//
// The time of day comes from ClockTimeHook (keys.h) when a test sets it.
#pragma once

#include <string_view>

#include "common/screen/definitions.h"

inline constexpr long kUnknownTotal = -1;
inline constexpr int kProgressBarColumns = 50;
inline constexpr long kLongestUpdateInterval = 1000;
inline constexpr std::string_view kProgressHelpName = "PROGRESS";

// The unit's state between calls.
struct ProgressState {
  // --- the window and the counters of the run -----------------------------------------
  DefinitionHeader ProgressWindow;
  bool ProgressOpen = false;
  long ProgressTotal = kUnknownTotal;     // names of the run, -1 when not counted
  long ProgressUpdateInterval = 0;        // calls between redraws of bar and times
  long ProgressCallCount = 0;
  long ProgressUpdateDivisor = 50;
  long ProgressMultiplier = 1;            // passes over the list (the estimate's total)
  bool ProgressWithRepeats = false;       // show the grand total with repeats
  long ProgressGrandTotal = 0;
  int ProgressStartMinute = 0;            // minutes since midnight
  int ProgressElapsedMinutes = 0;

  // --- the work drive ---------------------------------------------------------------
  // Percent of the drive's size that is free, set by ShowDiskUsageBar; the
  // warnings below 8 and below 3 percent are given once per program run.
  double WorkDiskFreeShare = 100.0;
  bool WarnedBelow8Percent = false;
  bool WarnedBelow3Percent = false;
};
inline ProgressState Progress;

// Start-up and the unit's reset: the state above back to its defaults, the
// window defined ("Progress Display", columns 11 to 69, rows
// 5 to 21), display and warning flags off, update divisor 50, multiplier 1,
// no repeats.
void InitProgressUnit();
// Clears RunCancelled, shows "Press F10 to Cancel" on row 25, opens the
// window with the title (cut to 60) unless it is open and draws its fixed
// parts: the scale and time lines, the labels and the total (or
// "*Unknown*" for -1).
void OpenProgress(std::string_view title, long total);
// Writes the counters (unless the display is off), redraws bar and times at
// the update interval, writes the F9 note in the bottom frame and runs the
// pause check. A total of 0 draws no bar and no estimate.
void UpdateProgress(long processed, long bypassed, long total);
void CloseProgress();
// The end of a run ("Label  Run Complete", "Report Run Cancelled") in the
// open progress window, centred on the row below its counts, where the
// key bar shown after the run does not cover it; the window stays until the
// program closes it. Without the window, on the status line.
void ShowProgressResult(std::string_view text);
// The row of the progress window that ShowProgressResult writes.
[[nodiscard]] int ProgressResultRow();
// Notes the start time and draws the scale and time lines.
void ShowProgressScale();
// The bar and the times for `done` of `total` names (what UpdateProgress
// does at the update interval).
void UpdateProgressEstimate(long done, long total);

// Sets WorkDiskFreeShare from the drive's free and total bytes (letter in
// either case; a drive that cannot be read counts as full) and colours
// cells 1 to 80 - trunc(free share x 80 / 100) of row 1: green, below 25
// percent free brown, at 10 percent or less red, foreground blue.
void ShowDiskUsageBar(char drive);
// Message 60 when the drive is full (the run stops), else message 59 below
// 3 percent and message 58 below 8 percent, each once per run: "Y" goes on.
// True when the run is to stop.
[[nodiscard]] bool CheckWorkDiskSpace();
// The parameter of messages 58 and 59: the free share in three columns
// without decimals.
[[nodiscard]] std::string FreeShareText(double share);
