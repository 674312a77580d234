/*
 * Writes one line of history into a list's status file when a program ends. InstallStatusLogger
 * notes the start minute and registers WriteStatusEntry; while the program runs, its counts gather
 * in StatusLog. At the exit WriteStatusEntry finds the program's block by its file name, loads the
 * file into an array of lines, pushes the older lines of the block down, puts the new one on top
 * and saves the whole array. Line numbers are fixed positions counted from 1, so headings and
 * blocks must not move.
 */
#include "common/listdata/statusfile.h"

#include <algorithm>

#include "common/listdata/directory.h"
#include "common/screen/config.h"
#include "common/screen/dates.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keys.h"
#include "common/screen/numbers.h"
#include "common/screen/strings.h"
#include "platform/dos.h"

namespace {

constexpr int kMinutesPerDay = 1440;

// Headings of a new file, by line number.
struct StatusHeading {
  int line;
  std::string_view text;
};
constexpr StatusHeading kHeadings[] = {
    {2, "Maintenance Sessions"},
    {3, "   Date       Time       Adds   Changed  Deleted  Hidden   Time Spent"},
    {14, "Labels:             # Labels     Sequence"},
    {31, "Reports:           # Reports     Sequence"},
    {37, "Forms:               # Forms     Sequence"},
    {43, "Import:               # Recs   File Imported"},
    {49, "Export:               # Recs     Sequence"},
};

// The blocks the programs write: their first line and how the count is
// taken from the run's counter.
struct StatusBlock {
  std::string_view program;
  int first_line;
  // The merge program's counter runs one ahead, so its offset is -1: a RunCount of 101 is written
  // as 100.
  long count_offset;  // added to RunCount
};
constexpr StatusBlock kBlocks[] = {
    {"OV-LABRP.EXE", 15, 0}, {"OV-REPT.EXE", 32, 0},  {"OV-FORMS.EXE", 38, 0},
    {"OV-TRNSF.EXE", 44, 0}, {"OV-MERGE.EXE", 50, -1},
};
constexpr std::string_view kMaintenanceProgram = "OV-MAINT.EXE";
constexpr int kMaintenanceFirstLine = 4;
constexpr int kMaintenanceLastLine = 13;
constexpr int kBlockLines = 5;

// The start minute, the end minute and the date stamp are read through here, so a clock hook
// governs them alike.
DosDateTime Now() { return Keyboard.ClockTimeHook ? Keyboard.ClockTimeHook() : DosNow(); }

int NowInMinutes() {
  const DosDateTime now = Now();
  return MinutesOfDay(now.hour, now.minute);
}

std::string DateTextOf(const DosDateTime& now) {
  DateRecord date;
  date.Year = static_cast<std::uint16_t>(now.year);
  date.Month = static_cast<std::uint16_t>(now.month);
  date.Day = static_cast<std::uint16_t>(now.day);
  return DateToText(date);
}

// Turns a line number of the file into an array index. It does not check the range, so n must be 1
// to 55.
std::string& Line(StatusFileLines& lines, int n) { return lines[static_cast<std::size_t>(n - 1)]; }

// Lines first..last-1 move to first+1..last; line `first` is emptied.
void ShiftDown(StatusFileLines& lines, int first, int last) {
  for (int n = last; n > first; --n) Line(lines, n) = Line(lines, n - 1);
  Line(lines, first).clear();
}

void PutLine(StatusFileLines& lines, int n, std::string text) {
  if (text.size() > kStatusLineLength) text.resize(kStatusLineLength);
  Line(lines, n) = std::move(text);
}

std::string SequenceColumn(std::string_view text) {
  std::string column = PadRight(text, static_cast<int>(kStatusSequenceWidth), ' ');
  // Both replacements swap one character for one, so the column keeps its width.
  std::replace(column.begin(), column.end(), '\x18', '/');
  std::replace(column.begin(), column.end(), '\x19', '\\');
  return column;
}

}  // namespace

std::string StatusProgramName() {
  // The override is put in upper case too, because the block table is compared letter for letter.
  if (!StatusFile.StatusProgramOverride.empty()) return UpperCase(StatusFile.StatusProgramOverride);
  std::string name = UpperCase(FileNamePart(ProgramHostPath()));
  const std::size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  // The names in the block table carry their extension; a program file without one would match no
  // block.
  if (!HasExtension(name)) name += ".EXE";
  return name;
}

int MinutesOfDay(int hour, int minute) { return hour * 60 + minute; }

std::string ElapsedText(int start_minute, int end_minute) {
  int minutes = end_minute - start_minute;
  // Holds for runs shorter than a day. A start at 1430 and an end at 10 give -1420, and adding
  // 1440 makes it 20 minutes.
  if (end_minute < start_minute) minutes += kMinutesPerDay;
  if (minutes == 0) return " < 1 minute";
  std::string text;
  // Exactly 60 stays in minutes. 61 becomes "1 hour 1 minute", and 120 becomes "2 hours", since no
  // minutes are left for the second part.
  if (minutes > 60) {
    const int hours = minutes / 60;
    text = std::to_string(hours) + " hour" + (hours > 1 ? "s" : "");
    minutes -= hours * 60;
  }
  if (minutes > 0) text += " " + std::to_string(minutes) + " minute" + (minutes > 1 ? "s" : "");
  return text;
}

StatusFileLines NewStatusFile(std::string_view description) {
  StatusFileLines lines;
  PutLine(lines, 1, "              Status file for " + std::string(description));
  for (const StatusHeading& heading : kHeadings) PutLine(lines, heading.line, std::string(heading.text));
  return lines;
}

bool LoadStatusFile(std::string_view name, std::string_view description, StatusFileLines& lines, int& error) {
  error = kDosOk;
  if (!DosFileExists(name)) {
    lines = NewStatusFile(description);
    return false;
  }
  std::string bytes;
  error = ReadWholeDosFile(name, bytes);
  lines = StatusFileLines{};
  // After a read error the result is still true and the lines are all empty, so the caller must
  // look at the error before it uses or saves them.
  if (error != kDosOk) return true;
  std::size_t at = 0;
  for (int n = 1; n <= kStatusFileLines && at < bytes.size(); ++n) {
    std::size_t end = bytes.find('\n', at);
    // A last line without a line feed still counts, up to the end of the bytes.
    if (end == std::string::npos) end = bytes.size();
    std::string text = bytes.substr(at, end - at);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    PutLine(lines, n, std::move(text));
    at = end + 1;
  }
  return true;
}

int SaveStatusFile(std::string_view name, const StatusFileLines& lines) {
  std::string bytes;
  // Empty lines are written as well, so that each block is found at its fixed line number on the
  // next load.
  for (const std::string& line : lines) bytes += line.substr(0, kStatusLineLength) + "\r\n";
  return WriteWholeDosFile(name, bytes);
}

bool AddStatusLine(StatusFileLines& lines, int first, long count, std::string_view date_text,
                   std::string_view time_text, std::string_view sequence_text, std::string_view elapsed_text) {
  // The block's five lines must fit in the file, so 51 is the highest first line accepted. A
  // refused call leaves the lines untouched.
  if (count == 0 || first < 1 || first + kBlockLines - 1 > kStatusFileLines) return false;
  ShiftDown(lines, first, first + kBlockLines - 1);
  PutLine(lines, first,
          "  " + std::string(date_text) + " " + std::string(time_text) + LongToStrGrouped(count, 9) + " " +
              SequenceColumn(sequence_text) + " in " + std::string(elapsed_text));
  return true;
}

void SetStatusImportText(std::string_view file_name, ImportMergeKind merge) {
  std::string text = UpperCase(FileNamePart(file_name));
  if (merge == ImportMergeKind::RecordNumber) text += "-Rec # Merge";
  if (merge == ImportMergeKind::Index) text += "-Index Merge";
  // Replaces the sequence description, which WriteStatusEntry reads only at the exit; a sequence
  // set after this call would show in its place.
  Config.SequenceDescription = std::move(text);
}

void InstallStatusLogger() {
  // Clears the whole state, so anything counted before this call is lost.
  StatusLog = StatusLoggerState{};
  StatusLog.StartMinute = NowInMinutes();
  RegisterExitProcedure(WriteStatusEntry);
}

void CountStatusRun(long count) { StatusLog.RunCount += count; }

void WriteStatusEntry() {
  if (ListDirectory.DirHeader.HistoryEnabled == 0 || ListDirectory.CurrentListNumber <= 0 ||
      ListDirectory.CurrentEntry.HistoryOff != 0)
    return;
  if (ListDirectory.ListBasePath.empty()) return;
  const std::string program = StatusProgramName();
  // A program with no block of its own (the main menu, the presort) leaves
  // the file alone: it is not even read.
  const StatusBlock* block = nullptr;
  for (const StatusBlock& b : kBlocks) {
    if (program == b.program) block = &b;
  }
  if (block == nullptr && program != kMaintenanceProgram) return;
  const std::string name = ListDirectory.ListBasePath + std::string(kStatusFileExtension);
  StatusFileLines lines;
  int error = kDosOk;
  (void)LoadStatusFile(name, ListDirectory.CurrentEntry.Description.Text(), lines, error);
  // Must come before the save: a failed read leaves empty lines, and writing those back would wipe
  // the list's history.
  if (error != kDosOk) RunError(kRunErrorDiskRead);
  // An end time that is already set is kept, so a program can stop the clock before its exit.
  if (!StatusLog.EndSet) {
    StatusLog.EndMinute = NowInMinutes();
    StatusLog.EndSet = true;
  }
  const DosDateTime now = Now();
  const std::string date = DateTextOf(now);
  const std::string time = TimeString(now.hour, now.minute);
  const std::string elapsed = ElapsedText(StatusLog.StartMinute, StatusLog.EndMinute);

  bool added = false;
  if (program == kMaintenanceProgram) {
    // A session without an add, change, deletion or hide leaves no line.
    if (StatusLog.Adds != 0 || StatusLog.Changes != 0 || StatusLog.Deletions != 0 || StatusLog.Hides != 0) {
      ShiftDown(lines, kMaintenanceFirstLine, kMaintenanceLastLine);
      PutLine(lines, kMaintenanceFirstLine,
              "  " + date + " " + time + LongToStrGrouped(StatusLog.Adds, 9) + LongToStrGrouped(StatusLog.Changes, 9) +
                  LongToStrGrouped(StatusLog.Deletions, 9) + LongToStrGrouped(StatusLog.Hides, 9) + "   " + elapsed);
      added = true;
    }
  } else {
    // The block is not null here, as the test above let only the maintenance program through
    // without one. A merge program that counted nothing gives 0 - 1, raised to 0, which
    // AddStatusLine refuses.
    added = AddStatusLine(lines, block->first_line, std::max(0L, StatusLog.RunCount + block->count_offset), date, time,
                          Config.SequenceDescription, elapsed);
  }
  if (added && SaveStatusFile(name, lines) != kDosOk) RunError(kRunErrorDiskWrite);
}
