// The distribution report run: questions, break levels, the count over the
// chosen sequence and the printed lines.
#include "postal/distribution.h"

#include <algorithm>
#include <cstdio>

#include "common/listdata/batch.h"
#include "common/listdata/btree.h"
#include "common/listdata/chain.h"
#include "common/listdata/datafile.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/layout.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/selectionsets.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/progress.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/windows.h"
#include "platform/dos.h"

namespace postal {

namespace {

// Counts the records of the active list per key value along a processing sequence and prints the
// counts, with optional subtotals and a total. DistributionMain runs the menu;
// PrintDistributionReport asks for the settings or reuses the last ones; RunReport walks the
// sequence, builds a key for each record that is not skipped and sends a finished key to
// PrintKeyLine when the key changes. Settings and running counts live in the shared Distribution
// state. The settings build on one another: order and key width first, then the break levels, then
// the column choice, and last the widths and heading in OpenNameTable.
constexpr int kDistributionMenu = kBar61;
constexpr int kYesNoClass = 7;
constexpr int kDigitsClass = 4;
constexpr std::string_view kMainProgram = "OV-MAIN.EXE";
constexpr std::string_view kPauseText = "Distribution Report";
// The DOS error a missing table file ends the program with.
constexpr int kFileNotFoundError = 2;

enum DistributionChoice : int { kChoiceHelp = 1, kChoiceReport = 2, kChoiceLeave = 10 };

bool PostalOrder() { return Distribution.PostalOrder != kNoPostalOrder; }

// A Y/N question on the prompt line; F10 leaves it (false in `answered`).
bool AskYesNo(std::string_view help, std::string_view prompt, bool& yes) {
  std::uint8_t ending = 0;
  const std::string answer = PromptLine(help, prompt, "N", 1, kYesNoClass, ending);
  if (ending == kKeyF10) return false;
  // An empty answer counts as no. F10 has returned above with `yes` untouched, so callers set its
  // default before asking.
  yes = !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y');
  return true;
}

// The slot of the index chosen (slots with a first segment, in order).
int ChosenIndexSlot() {
  // SequenceChoice counts defined indexes, not slots. With slots 1 and 3 defined, choice 2 skips
  // the empty slot 2 and gives slot 3; a choice that matches no defined slot gives 0.
  int k = 0;
  for (int slot = 1; slot <= kIndexSlots; ++slot) {
    if (ListDirectory.CurrentEntry.IndexDefinitions[static_cast<std::size_t>(slot - 1)][0].FieldNumber == 0) continue;
    if (++k == Sequence.SequenceChoice) return slot;
  }
  return 0;
}

int ChosenIndexKeyLength() {
  const int slot = ChosenIndexSlot();
  if (slot == 0) return 0;
  // The cap keeps the length within the widest key a report handles, which also fits the
  // two-character answer field of AskKeyWidth.
  return std::clamp(DefinedKeyLength(ListDirectory.CurrentEntry.IndexDefinitions[static_cast<std::size_t>(slot - 1)]),
                    0, kMostDistributionKey);
}

// "Number of Characters To Check :" until 1 to the index key length; false
// for F10.
bool AskKeyWidth() {
  // At least 1, so that the range check below has a valid answer even when no index slot matches.
  const int longest = std::max(ChosenIndexKeyLength(), 1);
  for (;;) {
    std::uint8_t ending = 0;
    const std::string answer =
        PromptLine("DISTRIB CHARS", "Number of Characters To Check :", std::to_string(longest), 2, kDigitsClass, ending);
    if (ending == kKeyF10) return false;
    std::string digits = answer;
    Trim(digits);
    const long width = StrToLong(digits);
    if (width >= 1 && width <= longest) {
      Distribution.KeyWidth = static_cast<int>(width);
      return true;
    }
    // A batch run gives up after one answer out of range instead of asking the same question
    // again.
    if (RunFlags.BatchRunActive) return false;
    ShortBeep();
  }
}

// The output slot, and the destination file for the disk-file slot; false
// when the operator left.
bool ChooseOutputSlot() {
  // Slot 0 means that none was chosen; Distribution.Slot then keeps its earlier value.
  const int slot = AskPrinterSlot();
  if (slot == 0) return false;
  Distribution.Slot = slot;
  if (slot == kSlotDiskFile) {
    AskOutputDestination();
    if (RunFlags.RunCancelled) return false;
  }
  return true;
}

// Steps 2 to 7 of a new report; false when the run ends without printing.
bool AskReportSettings() {
  (void)DeleteDosFile(SortOrderFileName());
  // The sort order file was deleted just before, so an old order cannot be taken for the new one.
  // The result of the deletion is ignored because there may be no such file.
  ChooseProcessingSequence(true);
  if (Sequence.SequenceChoice == kSequenceCancelled) return false;
  ShowSequenceName();
  Distribution.PostalOrder = Sequence.PostalOrder;
  // A postal order wins over the sort file: its key is a name from a table, not the fields of the
  // sort.
  Distribution.UserSort = Sequence.UseSortFile && !PostalOrder();
  if (!ChooseOutputSlot()) return false;
  LoadOutputDevice(Distribution.Slot);
  // The width is later cast to an unsigned string length for the rules, so it must be positive.
  Distribution.PageWidth = std::max<int>(PrinterTable.CurrentDevice.PageWidth, 1);
  if (PostalOrder()) {
    Distribution.KeyWidth = kPostalNameWidth;
  } else if (Distribution.UserSort) {
    Distribution.KeyWidth = std::clamp(Sequence.UserSortKey.KeyLength, 1, kMostDistributionKey);
  } else if (!AskKeyWidth()) {
    return false;
  }
  // Needs the order flags and KeyWidth set above, as levels that start past the key width are left
  // out. LevelCount then decides whether subtotals are offered.
  BuildBreakLevels();
  Distribution.Subtotals = false;
  if (Distribution.LevelCount >= 2 && !AskYesNo("PRINT SUBTOTALS", "Print Subtotals", Distribution.Subtotals)) {
    return false;
  }
  // Subtotals and the postal orders force a single column, so the question is put for the
  // remaining reports alone.
  Distribution.SingleColumn = true;
  if (!Distribution.Subtotals && !PostalOrder() &&
      !AskYesNo("SINGLE COLUMN", "Print Distribution Report In Single Column", Distribution.SingleColumn)) {
    return false;
  }
  OpenNameTable();
  return true;
}

// Prints the collected entries as one line.
void FlushKeyLine() {
  // Doing nothing on an empty line lets callers flush before any other output without printing a
  // blank line.
  if (Distribution.Line.empty()) return;
  PrintLine(Distribution.Line);
  Distribution.Line.clear();
}

void PrintRule() { PrintLine(std::string(static_cast<std::size_t>(Distribution.PageWidth), PrintEngine.RuleSingle)); }

void PrintSubtotalLine(std::string_view part, int level, long count) {
  // Each level further out moves its count 8 columns to the right, the width of one count. With
  // KeyWidth 10 and 3 levels, level 2 pads to 10 + 8 + 5 = 23 and level 1 to 10 + 16 + 5 = 31.
  const int width = Distribution.KeyWidth + (Distribution.LevelCount - level) * 8 + 5;
  PrintLine(" " + PadRight(InsertBackslashes(part), width, ' ') + LongToStrGrouped(count, 8));
}

// The closing lines: last key, open subtotals, rule and total.
void PrintReportEnd(bool cancelled) {
  // The key being counted when the operator stopped is left out, since its count is incomplete.
  // Entries already collected are still printed.
  if (cancelled) {
    FlushKeyLine();
    PrintLine("                Distribution Report Cancelled By Operator");
    return;
  }
  PrintKeyLine(Distribution.PreviousKey, Distribution.KeyCount);
  if (Distribution.Subtotals) {
    FlushKeyLine();
    // The end of the run closes all the open levels, from the innermost out, without comparing
    // parts. KeyCount must be added first because the last key has not yet gone through
    // PrintDistributionSubtotals.
    for (int level = Distribution.LevelCount - 1; level >= 1; --level) {
      BreakLevel& l = Distribution.Levels[static_cast<std::size_t>(level)];
      l.Count += Distribution.KeyCount;
      if (l.Count > 0) PrintSubtotalLine(LevelPart(Distribution.PreviousKey, level), level, l.Count);
      l.Count = 0;
    }
  }
  FlushKeyLine();
  PrintRule();
  // KeyWidth + 6 is the leading blank plus the KeyWidth + 5 padding of PrintKeyLine, so the total
  // lines up with the counts of a single column report outside the postal orders.
  PrintLine(PadRight("Total", Distribution.KeyWidth + 6, ' ') + LongToStrGrouped(Distribution.RecordCount, 8));
}

// Steps 8 to 10: the count over the sequence and the printout.
void RunReport() {
  OpenPrintJob(Distribution.Slot, false);
  PrintEngine.PageWidth = Distribution.PageWidth;
  for (std::size_t i = 0; i < Distribution.Heading.size() && i < kTitleLineCount; ++i) {
    PrintEngine.TitleLines[i] = Distribution.Heading[i];
  }
  PrintEngine.TitleLineCount = static_cast<int>(std::min<std::size_t>(Distribution.Heading.size(), kTitleLineCount));
  PrintPageHeader();

  // Counted before the walk because the progress display needs the total from the start.
  const long total = static_cast<long>(CountRecordsInSequence());
  OpenProgress("Distribution Progress Report Display", total);
  Distribution.PreviousKey.clear();
  Distribution.KeyCount = 0;
  Distribution.RecordCount = 0;
  Distribution.Line.clear();
  for (int level = 1; level <= kMostBreakLevels; ++level) Distribution.Levels[static_cast<std::size_t>(level)].Count = 0;
  long processed = 0;
  long bypassed = 0;
  if (BeginSequence()) {
    for (std::uint32_t position = Sequence.RangeStart;; ++position) {
      bool skip = false;
      // A true result ends the walk, while `skip` marks a record that is passed over but still
      // counts as processed for the progress display.
      if (NextRecordInSequence(position, skip)) break;
      ++processed;
      if (skip) {
        ++bypassed;
      } else {
        const std::string key = MakeDistributionKey();
        ++Distribution.RecordCount;
        // Only neighbouring equal keys are joined, so the sequence has to run in key order; a key
        // that comes back later gets a second line. Keys A, A, B print A with 2 at the change and
        // B with 1 in PrintReportEnd. KeyCount is 0 before the first record, which keeps the empty
        // PreviousKey from matching.
        if (Distribution.KeyCount > 0 && key == Distribution.PreviousKey) {
          ++Distribution.KeyCount;
        } else {
          // The key line and its subtotals must come before PreviousKey and KeyCount are replaced,
          // because both still describe the key that just ended.
          PrintKeyLine(Distribution.PreviousKey, Distribution.KeyCount);
          if (Distribution.KeyCount > 0) PrintDistributionSubtotals(key);
          Distribution.PreviousKey = key;
          Distribution.KeyCount = 1;
        }
      }
      UpdateProgress(processed, bypassed, total);
      if (CheckPauseKey(kPauseText) || PrintEngine.PrintCancelled) break;
    }
  }
  EndSequence();
  // Both flags are read before PrintCancelled is cleared, so the closing lines know how the run
  // ended.
  const bool cancelled = RunFlags.RunCancelled || PrintEngine.PrintCancelled;
  PrintEngine.PrintCancelled = false;
  PrintReportEnd(cancelled);
  FinishPrintout();
  if (Distribution.Slot == kSlotDiskFile) CloseOutputDestination();
  CloseProgress();
  // Cleared last, since a flag left set could be taken for a cancelled question in the next
  // report.
  RunFlags.RunCancelled = false;
}

std::string TrimmedLabel(std::string label) {
  while (!label.empty() && (label.back() == '_' || label.back() == ' ')) label.pop_back();
  return label;
}

}  // namespace

// Joins the labels of all segments. BuildBreakLevels joins them itself for the report because it
// leaves out segments that are empty or lie past the key width.
std::string SortFieldHeader(const SortKeyDefinition& key) {
  std::string header;
  for (int i = 0; i < key.SegmentCount; ++i) {
    if (i > 0) header += '\\';
    header += TrimmedLabel(key.Segments[static_cast<std::size_t>(i)].FieldLabel);
  }
  return header;
}

// The postal orders set a header but no levels, so they get no subtotals and no backslashes. For
// the other orders KeyWidth must already be set.
void BuildBreakLevels() {
  Distribution.LevelCount = 0;
  Distribution.Levels = {};
  Distribution.BreakHeader.clear();
  const auto add_level = [](int start, int width) {
    if (Distribution.LevelCount >= kMostBreakLevels) return;
    BreakLevel& level = Distribution.Levels[static_cast<std::size_t>(++Distribution.LevelCount)];
    level.Start = start;
    // A field that crosses the key width is cut. With KeyWidth 8 and fields of 5 and 10
    // characters, level 1 is start 0, width 5, and level 2 is start 5, width 3. Callers pass a
    // start below KeyWidth, which keeps the width positive.
    level.Width = std::min(width, Distribution.KeyWidth - start);
  };
  if (Distribution.PostalOrder == kScfOrder) {
    Distribution.BreakHeader = "SCF Name";
  } else if (Distribution.PostalOrder == kBmcOrder) {
    Distribution.BreakHeader = "BMC Name";
  } else if (Distribution.UserSort) {
    const SortKeyDefinition& key = Sequence.UserSortKey;
    std::string header;
    for (int i = 0; i < key.SegmentCount; ++i) {
      const SortKeySegment& segment = key.Segments[static_cast<std::size_t>(i)];
      // KeyPosition counts from 1, level starts from 0.
      const int start = segment.KeyPosition - 1;
      if (start >= Distribution.KeyWidth || segment.Length == 0) continue;
      add_level(start, segment.Length);
      if (!header.empty()) header += '\\';
      header += TrimmedLabel(segment.FieldLabel);
    }
    Distribution.BreakHeader = header;
  } else {
    std::string name = SequenceName();
    if (name.size() >= 2) name.resize(name.size() - 2);  // the blank and the arrow
    Distribution.BreakHeader = name;
    const int slot = ChosenIndexSlot();
    if (slot != 0) {
      int start = 0;
      for (const IndexSegment& segment :
           ListDirectory.CurrentEntry.IndexDefinitions[static_cast<std::size_t>(slot - 1)]) {
        // Field number 0 marks the end of the segments in use.
        if (segment.FieldNumber == 0) break;
        const int width = DefinedKeyLength(std::span<const IndexSegment>(&segment, 1));
        if (start < Distribution.KeyWidth && width > 0) add_level(start, width);
        // Index segments carry no position of their own, so each start is the sum of the widths
        // before it.
        start += std::max(width, 0);
      }
    }
  }
}

// A part reaches from the start of the key through the field of its level, not just over that
// field. A change in an outer field therefore also changes the parts of the levels that follow it
// in the key.
std::string LevelPart(std::string_view key, int level) {
  const BreakLevel& l = Distribution.Levels[static_cast<std::size_t>(std::clamp(level, 0, kMostBreakLevels))];
  return std::string(key.substr(0, std::min<std::size_t>(key.size(), static_cast<std::size_t>(l.Start + l.Width))));
}

// Works from the last level back, so an insertion does not move the starts still to be handled.
// With level 2 starting at 5, "ABCDE123" becomes "ABCDE\123", while the part "ABCDE" ends before
// that start and stays as it is.
std::string InsertBackslashes(std::string_view key) {
  std::string text(key);
  for (int level = Distribution.LevelCount; level >= 2; --level) {
    const auto start = static_cast<std::size_t>(Distribution.Levels[static_cast<std::size_t>(level)].Start);
    if (start < text.size()) text.insert(start, 1, '\\');
  }
  return text;
}

// Keys are padded to a fixed width so that RunReport can compare them directly. The current record
// and index key must already be in place, which NextRecordInSequence sees to.
std::string MakeDistributionKey() {
  if (Distribution.PostalOrder != kNoPostalOrder) {
    const std::string zip = ZipCodeText(3);
    // This text remains the key when the prefix is not three digits, is out of range or has no
    // name, so such records are still counted, grouped by prefix.
    std::string key = "ZIP CODE " + zip + " NOT IN TABLE";
    const bool digits = zip.size() == 3 && AllDigits(zip);
    const int prefix = digits ? static_cast<int>(StrToLong(zip)) : 0;
    if (Distribution.PostalOrder == kScfOrder && prefix >= 1 && prefix <= 999) {
      const std::string name = ReadTableName(prefix);
      if (!name.empty()) key = name;
    } else if (Distribution.PostalOrder == kBmcOrder && prefix >= 1 && prefix <= 998) {
      const int bmc = BmcCodeOfPrefix(Sequence.ZipTables, prefix);
      if (bmc > 0 && static_cast<std::size_t>(bmc) <= Distribution.BmcNames.size()) {
        // BMC codes count from 1, the names from 0.
        key = Distribution.BmcNames[static_cast<std::size_t>(bmc - 1)];
      }
    }
    return PadRight(key.substr(0, kPostalNameWidth), kPostalNameWidth, ' ');
  }
  std::string key = Distribution.UserSort ? UserSortKeyOfRecord(Sequence.UserSortKey, ListDatabase.CurrentRecordNumber)
                                          : Sequence.CurrentIndexKey;
  // Cutting the key is what groups records: at KeyWidth 3 the keys 60601 and 60614 both become 606
  // and are counted together.
  key = PadRight(key.substr(0, std::min<std::size_t>(key.size(), static_cast<std::size_t>(Distribution.KeyWidth))),
                 Distribution.KeyWidth, ' ');
  return key;
}

void PrintKeyLine(std::string_view key, long count) {
  // Covers the first record of a run and an empty sequence, where there is no previous key to
  // print.
  if (count <= 0) return;
  int width = Distribution.SingleColumn ? Distribution.KeyWidth + 5 : Distribution.ColumnWidth - 10;
  if (Distribution.PostalOrder != kNoPostalOrder) width = kPostalNameWidth;
  const std::string entry = " " + PadRight(InsertBackslashes(key), width, ' ') + LongToStrGrouped(count, 8) + " " +
                            std::string(1, Distribution.Separator);
  if (!Distribution.Line.empty() &&
      static_cast<int>(Distribution.Line.size()) + Distribution.ColumnWidth > Distribution.PageWidth) {
    FlushKeyLine();
  }
  Distribution.Line += entry;
  // In single column mode ColumnWidth equals PageWidth, so each entry is printed at once.
  // Otherwise the line waits until another column no longer fits.
  if (Distribution.SingleColumn ||
      static_cast<int>(Distribution.Line.size()) + Distribution.ColumnWidth > Distribution.PageWidth) {
    FlushKeyLine();
  }
}

void PrintDistributionSubtotals(std::string_view key) {
  if (!Distribution.Subtotals) return;
  // The last level is left out because its part is the whole key, whose count already stands on
  // the key line.
  for (int level = Distribution.LevelCount - 1; level >= 1; --level) {
    BreakLevel& l = Distribution.Levels[static_cast<std::size_t>(level)];
    // The old key's count belongs to the part that may be closing, so it is added before the
    // comparison. If ABCDE123 has 2 records and ABCDE456 has 3, a following FGHIJ123 prints ABCDE
    // with 5.
    l.Count += Distribution.KeyCount;
    const std::string previous = LevelPart(Distribution.PreviousKey, level);
    if (previous != LevelPart(key, level)) {
      FlushKeyLine();
      PrintSubtotalLine(previous, level, l.Count);
      l.Count = 0;
    }
  }
}

// Uses the break header, column choice, separator and both widths, so OpenNameTable calls it after
// setting them.
void MakeReportHeading() {
  std::vector<std::string>& h = Distribution.Heading;
  h.clear();
  const auto width = static_cast<std::size_t>(Distribution.PageWidth);
  h.push_back("Distribution Report for " + ListDirectory.CurrentEntry.Description.Text());
  h.push_back(std::string(width, PrintEngine.RuleSingle));
  if (Distribution.SingleColumn) {
    h.push_back(Distribution.BreakHeader);
  } else {
    const std::string column = PadRight(Distribution.BreakHeader, Distribution.ColumnWidth - 2, ' ') + " " +
                               std::string(1, Distribution.Separator);
    std::string line;
    for (int i = 0; i < Distribution.PageWidth / Distribution.ColumnWidth; ++i) line += column;
    h.push_back(line);
  }
  h.push_back(std::string(width, PrintEngine.RuleSingle));
}

namespace {
// Stays in memory after a run, so printing the report again needs no second read.
std::string ScfNames;  // OV-BLKTB.D as read
}

// Each record is a length byte followed by up to 30 characters. Prefix 606 starts at byte 606 * 31
// = 18786; a record not wholly inside the file gives an empty name.
std::string ReadTableName(int prefix) {
  const auto at = static_cast<std::size_t>(prefix) * kScfNameRecordSize;
  if (prefix < 0 || at + kScfNameRecordSize > ScfNames.size()) return {};
  const std::size_t length = std::min<std::size_t>(static_cast<std::uint8_t>(ScfNames[at]), kScfNameRecordSize - 1);
  std::string name = ScfNames.substr(at + 1, length);
  // Without a "/" the search returns npos and the whole text is kept.
  name = name.substr(0, name.find('/'));
  return name;
}

void LoadBmcNames() {
  std::string text;
  // Whatever the read error was, the program ends with the file-not-found code.
  if (const int err = ReadWholeDosFile(kBmcNameFile, text); err != kDosOk) RunError(kFileNotFoundError);
  Distribution.BmcNames.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Blank lines are stored too, because a name's position in the list is its BMC number.
    Distribution.BmcNames.push_back(line.substr(0, kPostalNameWidth));
    at = end + 1;
  }
}

void OpenNameTable() {
  if (Distribution.PostalOrder == kScfOrder) {
    if (const int err = ReadWholeDosFile(kScfNameFile, ScfNames); err != kDosOk) RunError(kFileNotFoundError);
  } else if (Distribution.PostalOrder == kBmcOrder) {
    LoadBmcNames();
  }
  // Leaves room for the key, its backslashes and the count: 2 levels and a 15-character key give 2
  // + 15 + 10 = 27, and short keys get the minimum of 20.
  Distribution.ColumnWidth = std::max(20, Distribution.LevelCount + Distribution.KeyWidth + 10);
  if (Distribution.SingleColumn) {
    // The device's page width is replaced here: 80 columns, or more if one entry needs it.
    Distribution.PageWidth = std::max(Distribution.ColumnWidth, 80);
    Distribution.ColumnWidth = Distribution.PageWidth;
    Distribution.Separator = ' ';
  } else {
    Distribution.Separator = '|';
  }
  MakeReportHeading();
}

void PrintDistributionReport() {
  bool again = false;
  // F10 leaves for the menu, while a plain no goes on to a new set of questions.
  if (Distribution.Reported && !AskYesNo("PRINT AGAIN", "Print Report Again", again)) return;
  if (!again && !AskReportSettings()) {
    RunFlags.RunCancelled = false;
    return;
  }
  // The other settings, the heading and the name table are kept for a repeat, but the destination
  // is asked again because RunReport closed it.
  if (again && Distribution.Slot == kSlotDiskFile) {
    AskOutputDestination();
    if (RunFlags.RunCancelled) {
      RunFlags.RunCancelled = false;
      return;
    }
  }
  RunReport();
  // Set after a cancelled printout as well, so that one can also be repeated.
  Distribution.Reported = true;
}

void DistributionMain() {
  InitBatchUnit();
  InitSelection();
  InitRecordEntryUnit();
  InitDeviceSelection();
  InitPrintOutput();
  AssignDefinitionFiles();
  ResetSequence();
  Distribution = DistributionState{};
  // Without an active list there is no layout to load, and the menu below answers the report
  // choice with a beep.
  if (ListDirectory.CurrentListNumber > 0)
    (void)LoadListLayout(Screens.RecordScreen, ListDirectory.CurrentEntry.LayoutNumber);
  int choice = kChoiceReport;
  for (;;) {
    ShowListHeader();
    ShowSequenceName();
    ReadFunctionKeyChoice(kDistributionMenu, choice);
    if (choice == kChoiceLeave) break;
    if (choice == kChoiceHelp) {
      ShowContextHelp();
    } else if (choice == kChoiceReport) {
      if (ListDirectory.CurrentListNumber <= 0) {
        ShortBeep();
      } else {
        PrintDistributionReport();
      }
    }
    choice = kChoiceReport;
  }
  // This call must not return, as DistributionMain is declared noreturn.
  ChainToProgram(kMainProgram);
}

}  // namespace postal
