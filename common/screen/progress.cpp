// The progress window and the disk space checks.
#include "common/screen/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "common/screen/dates.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/dos.h"
#include "platform/terminal.h"

namespace {

// Used to carry clock times across midnight, both for the elapsed time and for the estimate.
constexpr int kMinutesPerDay = 1440;
constexpr int kNumberWidth = 10;
constexpr char kBarCell = '\xDF';  // upper half block

// The text is 59 characters, the width of the window from column 11 to 69. The bar starts at its
// fifth character and each cell is 2 percent, so 25 cells end under the last digit of 50, and 50
// cells under the last digit of 100.
constexpr std::string_view kScaleLine = "   0...10...20...30...40...50...60...70...80...90..100 %   ";
// UpdateProgressEstimate writes over this text at offsets 15 and 48, so a change of wording must
// keep both places.
constexpr std::string_view kTimeLine = "  Elapsed Time: 0:00  Estimated Completion Time: ?         ";
constexpr std::string_view kNoteOn = "Press F9 to Suppress Display";
// The blanks at both ends make this as long as the other note, so each fully covers the other.
constexpr std::string_view kNoteOff = " Press F9 to Enable Display ";

// Colours: scale, labels and the bar's row blue on grey, the bar yellow on
// grey, the times yellow on black, the F9 note white on blue.
constexpr int kFixedColor = 1, kFixedBackground = 7;
constexpr int kBarColor = 14;
constexpr int kTimeColor = 14, kTimeBackground = 0;
constexpr int kNoteColor = 15, kNoteBackground = 1;
constexpr int kResultColor = 15;  // the end of the run: white on the window's blue

// Disk usage bar colours.
constexpr int kUsageForeground = 1;
constexpr int kUsageGreen = 2, kUsageBrown = 6, kUsageRed = 4;

// Messages of the disk space checks.
constexpr int kMessageAlmostFull = 58;
constexpr int kMessageNearlyOut = 59;
constexpr int kMessageDiskFull = 60;

// Seconds are dropped, so the elapsed time moves in whole minutes.
int MinuteOfDay() {
  const DosDateTime now = Keyboard.ClockTimeHook != nullptr ? Keyboard.ClockTimeHook() : DosNow();
  return now.hour * 60 + now.minute;
}

const DefinitionHeader& W() { return Progress.ProgressWindow; }

void WriteFixed(int column, int row, std::string_view text) {
  WriteOnPage(column, row, kFixedColor, kFixedBackground, text);
}

// A count right-aligned in 10 columns with thousands separators at column
// Right - 19.
void WriteCount(int row, long value) {
  WriteOnPage(W().Right - 19, row, W().TextColor, W().TextBackground, LongToStrGrouped(value, kNumberWidth));
}

void WriteLabel(int row, std::string_view label) {
  // The padding runs across the columns where WriteCount puts its number, so a label has to be
  // written before its count. It also wipes the count left by an earlier run in the same window.
  WriteFixed(W().Left + 8, row, PadRight(label, W().Right - W().Left - 15, ' '));
}

std::string TwoDigits(int value) { return PadLeft(std::to_string(value), 2, '0'); }

}  // namespace

void InitProgressUnit() {
  // This also clears ProgressOpen, after which CloseProgress does nothing, so a window still open
  // has to be closed first. The definition follows because the window is part of the state just
  // replaced.
  Progress = ProgressState{};
  DefineWindow(Progress.ProgressWindow, "Progress Display", 11, 69, 5, 21, 1, 1, 7, 0, 1, false, kProgressHelpName);
  Messages.ProgressDisplayOff = false;
}

void ShowProgressScale() {
  Progress.ProgressStartMinute = MinuteOfDay();
  Progress.ProgressElapsedMinutes = 0;
  WriteFixed(W().Left, W().Bottom - 2, kScaleLine);
  // The bar is only ever drawn over, never shortened, so this blank row is what removes the bar of
  // an earlier run.
  WriteFixed(W().Left, W().Bottom - 1, std::string(kScaleLine.size(), ' '));
  WriteFixed(W().Left, W().Bottom, kTimeLine);
}

// ProgressWithRepeats, ProgressMultiplier and ProgressUpdateDivisor are not reset here; the first
// and last are read during this call, so a program sets them beforehand.
void OpenProgress(std::string_view title, long total) {
  RunFlags.RunCancelled = false;
  ShowStatusLine("Press F10 to Cancel");
  Progress.ProgressWindow.Title = std::string(title.substr(0, kTitleLength));
  if (!Progress.ProgressOpen) {
    OpenWindow(Progress.ProgressWindow, true);
    Progress.ProgressOpen = true;
  } else {
    // The window stays open between runs of one program; drawing its frame again shows the new
    // title.
    DrawWindowFrame(Progress.ProgressWindow, false);
  }
  ShowProgressScale();
  const int top = W().Top;
  WriteLabel(top + 3, "Number of Names To Process");
  WriteLabel(top + 5, "Processing Name Number");
  WriteLabel(top + 7, "Number Names Bypassed");
  WriteLabel(top + 9, "Total Names Included");
  if (Progress.ProgressWithRepeats) {
    WriteLabel(top + 10, "Grand Total With Repeats");
  } else {
    // The blank label removes the line that an earlier run with repeats may have left.
    WriteLabel(top + 10, "");
  }
  Progress.ProgressTotal = total;
  if (total == kUnknownTotal) {
    WriteOnPage(W().Right - 19, top + 3, W().TextColor, W().TextBackground, PadLeft("*Unknown*", kNumberWidth, ' '));
  } else {
    WriteCount(top + 3, total);
  }
  const long divisor = std::max(Progress.ProgressUpdateDivisor, 1L);
  // With divisor 50, 12,000 names give a redraw every 240 calls, and 100,000 give 2,000, cut to
  // 1,000. Fewer than 50 names, or an unknown total, give 0, which means a redraw on each call.
  Progress.ProgressUpdateInterval = std::clamp(total / divisor, 0L, kLongestUpdateInterval);
  Progress.ProgressCallCount = 0;
}

// With the display off only the counters, bar and times are skipped. The note and the pause check
// still run, so F9 can bring the display back and F10 can still cancel.
void UpdateProgress(long processed, long bypassed, long total) {
  std::string_view note = kNoteOff;
  if (!Messages.ProgressDisplayOff) {
    const int top = W().Top;
    WriteCount(top + 5, processed);
    WriteCount(top + 7, bypassed);
    WriteCount(top + 9, std::max(processed - bypassed, 0L));
    if (Progress.ProgressWithRepeats) WriteCount(top + 10, Progress.ProgressGrandTotal);
    if (++Progress.ProgressCallCount >= Progress.ProgressUpdateInterval) {
      // The unknown total is passed on unmultiplied, because the estimate recognises it by its
      // exact value.
      UpdateProgressEstimate(processed, total == kUnknownTotal ? total : total * Progress.ProgressMultiplier);
      Progress.ProgressCallCount = 0;
    }
    note = kNoteOn;
  }
  WriteOnPage(W().Left + 15, W().Bottom + 1, kNoteColor, kNoteBackground, note);
  (void)CheckPauseKey(Progress.ProgressWindow.Title);
}

void UpdateProgressEstimate(long done, long total) {
  // A run of 0 names has nothing to measure: no bar and no estimate.
  const bool measurable = total > 0 && done > 0;
  int bar = 0;
  if (measurable) {
    const double share = static_cast<double>(done) * kProgressBarColumns / static_cast<double>(total);
    // Halves round up: 300 of 1,200 names is 12.5 and draws 13 cells. The clamp keeps the bar on
    // its scale when more names are done than were announced.
    bar = static_cast<int>(std::clamp(std::lround(share), 0L, static_cast<long>(kProgressBarColumns)));
    if (bar > 0) {
      WriteOnPage(W().Left + 4, W().Bottom - 1, kBarColor, kFixedBackground,
                  std::string(static_cast<std::size_t>(bar), kBarCell));
    }
  }
  int elapsed = MinuteOfDay() - Progress.ProgressStartMinute;
  // A start at 23:50 (1430) and a time of 00:05 (5) give -1425, corrected to 15 minutes. A run of
  // a full day or more wraps round to a small number.
  if (elapsed < 0) elapsed += kMinutesPerDay;
  Progress.ProgressElapsedMinutes = elapsed;
  // The times wait for the first full minute or for more than 10 cells, about a fifth of the run;
  // until then the 0:00 and "?" of the time line stay.
  if (elapsed > 0 || bar > 10) {
    WriteOnPage(W().Left + 15, W().Bottom, kTimeColor, kTimeBackground,
                TwoDigits(elapsed / 60) + ":" + TwoDigits(elapsed % 60));
    if (total == kUnknownTotal) {
      WriteOnPage(W().Left + 48, W().Bottom, kTimeColor, kTimeBackground, "Unknown");
    } else if (bar > 0) {
      // The pace so far is applied to the whole run: started at 10:00, 6 minutes for 300 of 1,200
      // names give 24 minutes, so 10:24 is shown.
      const double minutes = static_cast<double>(elapsed) * static_cast<double>(total) / static_cast<double>(done);
      const long at = (Progress.ProgressStartMinute + std::lround(minutes)) % kMinutesPerDay;
      WriteOnPage(W().Left + 48, W().Bottom, kTimeColor, kTimeBackground,
                  TimeString(static_cast<int>(at / 60), static_cast<int>(at % 60)));
    }
  }
  if (total > 0 && done == total) ConsoleBeep();
}

// Row 17 for the defined window, between the last count on row 15 and the scale on row 19.
int ProgressResultRow() { return W().Top + 12; }

void ShowProgressResult(std::string_view text) {
  if (!Progress.ProgressOpen) {
    ShowStatusText(text);
    return;
  }
  const int width = W().Right - W().Left + 1;
  text = text.substr(0, static_cast<std::size_t>(width));
  const int before = (width - static_cast<int>(text.size())) / 2;
  // The whole width is written, so a shorter text leaves nothing of an earlier one. "Report Run
  // Cancelled" has 20 characters and gets 19 blanks before it and 20 after.
  std::string line(static_cast<std::size_t>(width), ' ');
  line.replace(static_cast<std::size_t>(before), text.size(), text);
  WriteOnPage(W().Left, ProgressResultRow(), kResultColor, W().TextBackground, line);
}

void CloseProgress() {
  if (!Progress.ProgressOpen) return;
  CloseWindow(Progress.ProgressWindow);
  Progress.ProgressOpen = false;
}

void ShowDiskUsageBar(char drive) {
  drive = UpCaseChar(drive);
  std::uint64_t free_bytes = 0, total_bytes = 0;
  const bool known = DriveFreeBytes(drive, free_bytes) == kDosOk && DriveTotalBytes(drive, total_bytes) == kDosOk &&
                     total_bytes > 0;
  Progress.WorkDiskFreeShare = known ? std::min(static_cast<double>(free_bytes) / static_cast<double>(total_bytes) * 100.0, 100.0)
                            : 0.0;
  int background = kUsageGreen;
  if (Progress.WorkDiskFreeShare < 25.0) background = kUsageBrown;
  // This test has to follow the one for brown, since a share of 10 or less meets both.
  if (Progress.WorkDiskFreeShare <= 10.0) background = kUsageRed;
  // The coloured part is the used space: 30 percent free gives 80 - 24 = 56 cells. Only the
  // attributes change, so the text of row 1 stays.
  const int cells = kScreenColumns - static_cast<int>(std::trunc(Progress.WorkDiskFreeShare * kScreenColumns / 100.0));
  if (cells > 0) SetScreenAttr(1, 1, std::min(cells, kScreenColumns), 1, kUsageForeground, background);
}

std::string FreeShareText(double share) {
  return PadLeft(std::to_string(std::lround(share)), 3, ' ');
}

// The share is the one ShowDiskUsageBar last stored, so that has to run first for a current
// figure; the starting value of 100 gives no message.
bool CheckWorkDiskSpace() {
  const double share = Progress.WorkDiskFreeShare;
  if (share <= 0.0) {
    ShowMessage(kMessageDiskFull, " 3");
    return true;
  }
  if (share < 3.0 && !Progress.WarnedBelow3Percent) {
    // Any answer but "Y" leaves the flags unset, so the question comes again at the next check.
    if (ShowMessage(kMessageNearlyOut, FreeShareText(share)) != 'Y') return true;
    Progress.WarnedBelow3Percent = true;
    // Going on below 3 percent also settles the milder warning, so it stays away if the share
    // climbs back to, say, 5.
    Progress.WarnedBelow8Percent = true;
    return false;
  }
  if (share >= 3.0 && share < 8.0 && !Progress.WarnedBelow8Percent) {
    if (ShowMessage(kMessageAlmostFull, FreeShareText(share)) != 'Y') return true;
    Progress.WarnedBelow8Percent = true;
  }
  return false;
}
