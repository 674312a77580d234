// The program flow of OV-TRNSF: the destination layout on screen, the
// source menu, the file name and the kind's own settings, the detection of
// a file's kind, the transfer layout editor, the run and the hand-over back
// to OV-MAIN. A batch script drives it through its [IMPORT] section.
#include <algorithm>

#include "common/listdata/batch.h"
#include "common/listdata/cleanup.h"
#include "common/listdata/datafile.h"
#include "common/listdata/delimiter.h"
#include "common/listdata/directory.h"
#include "common/listdata/fields.h"
#include "common/listdata/layout.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/recordentry.h"
#include "common/screen/config.h"
#include "common/screen/definitions.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/picklist.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "transfer/parsing.h"
#include "transfer/transfer.h"

namespace transfer {

namespace {

// Drives one import from the choice of a source to the saved specification. ListTransferMain
// clears the shared state, shows the destination form, takes answers from a script or saveset
// where there are some, then loops over source kind, source settings, editing and run. The steps
// pass data through the global Transfer, chiefly Source.Settings, which the question functions
// fill before OpenTransferSource is called with Transfer.Source. A false result sends the flow
// back towards the source menu. The order matters: kind and settings must be set before the source
// is opened, and it must be open before its text is checked and edited.
constexpr int kSourceMenuScreen = 31;
// One more than the 13 entries of kMenuKinds, so this choice has no kind in the table and must be
// handled before the lookup.
constexpr int kDetectChoice = 14;
constexpr int kFileErrorMessage = kMessage144;
constexpr int kEntryErrorMessage = kMessage67;
constexpr int kBatchFileMessage = kMessage190;
constexpr int kNoLineEndsMessage = kMessage68;
constexpr int kDetectedMessage = kMessage192;
constexpr int kNotMergeFileMessage = kMessage169;
constexpr int kRecordNumberMessage = kMessage162;
constexpr int kRecordNumberWidth = 8;
constexpr int kLabelLinesWidth = 15;
constexpr int kTapeScreen = 35;
constexpr int kTapeKeyBar = 30;  // Help, Accept, Cancel

// Source kind of each choice of the source menu.
constexpr std::array<int, 13> kMenuKinds = {kOtherList, kFixedRecords, kDbaseTable, kFixed284, kFixedDat,
                                            kFixed256,  kTextLines,    kDelimitedText, kTapeRecords,
                                            kTapeLabelImage, kLabelImageText, kMergeFile, kAddressRecords};

// Gives back the trimmed answer, or the single character ESC when F10 ended the entry. Callers
// compare with that marker first, which keeps a cancel apart from an empty answer.
std::string Prompt(std::string_view help, std::string_view text, std::string_view default_text, int width) {
  std::uint8_t end_key = 0;
  std::string answer = PromptLine(help, text, default_text, width, 1, end_key);
  if (end_key == kKeyF10) return "\x1b";
  Trim(answer);
  return answer;
}

// Tells names that need the file picker from names that can be looked up directly. An empty name,
// "*.DBF", "C:" and "C:\LISTS\" give true; "C:\LISTS\NAMES.DBF" gives false.
bool HasWildcardOrFolderEnd(std::string_view name) {
  return name.empty() || name.find_first_of("?*") != std::string_view::npos || name.back() == ':' ||
         name.back() == '\\';
}

// True when the name is a file the operator may import.
bool SourceFileExists(const std::string& name) {
  std::uint8_t attributes = 0;
  if (GetDosAttributes(name, attributes) != kDosOk) {
    ShowMessage(kFileErrorMessage, "File Not Found");
    return false;
  }
  // The attribute lookup can succeed for a directory too, so success alone does not prove that
  // there is a file to read.
  if ((attributes & kAttrDirectory) != 0) {
    ShowMessage(kFileErrorMessage, name + " is a directory file");
    return false;
  }
  return true;
}

// Asks the file name until one is accepted; false when the run was cancelled.
bool AskImportFileName() {
  // The loop is left only with an accepted name, which is stored in upper case. When the cancel
  // question returns, the prompt comes up again.
  for (;;) {
    std::string name = Prompt("IMPORT FILE", "File to Import: ", Transfer.Source.Settings.FileName, 50);
    if (name == "\x1b") {
      ConfirmCancelTransfer(true);
      continue;
    }
    name = UpperCase(name);
    if (HasWildcardOrFolderEnd(name)) {
      // A continue inside the switch goes on with the outer loop and asks again, while break
      // leaves only the switch, so a picked name still passes the existence check below.
      switch (PickFile(name, false)) {
        case kPickInvalidPath:
          ShowMessage(kFileErrorMessage, "INVALID PATH NAME");
          continue;
        case kPickNoFiles:
          ShowMessage(kFileErrorMessage, "NO FILES FOUND");
          continue;
        case kPickCancelled:
          ConfirmCancelTransfer(true);
          continue;
        default:
          break;
      }
    }
    if (SourceFileExists(name)) {
      Transfer.Source.Settings.FileName = name;
      return true;
    }
    // A script would run into the same missing file again, so batch mode is cancelled before the
    // next round asks for a name.
    if (RunFlags.BatchRunActive) {
      CancelBatchMode();
      ShowMessage(kBatchFileMessage, "File " + name + " not found");
    }
  }
}

// Completes the stored file name in place, so the later open uses the completed name, and refuses
// a name with another extension. With "DBF", "C:\A.B\NAMES" becomes "C:\A.B\NAMES.DBF", because
// the dot is searched only from the last backslash or colon on; "NAMES.TXT" gives the message and
// false.
bool ForceSourceExtension(std::string_view extension) {
  std::string& name = Transfer.Source.Settings.FileName;
  const std::size_t slash = name.find_last_of("\\:");
  if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) name += "." + std::string(extension);
  if (UpperCase(name).find("." + std::string(extension)) == std::string::npos) {
    ShowMessage(kFileErrorMessage, "The file must have the extension " + std::string(extension));
    return false;
  }
  return true;
}

void AskRecordLength(std::string_view default_text) {
  // A positive length from the saveset is taken without a question or range check; zero means the
  // saveset has none and the operator is asked.
  if (Transfer.Savesets.IsLoaded && Transfer.Savesets.Loaded.SourceRecordLength > 0) {
    Transfer.Source.Settings.SourceRecordLength = Transfer.Savesets.Loaded.SourceRecordLength;
    return;
  }
  for (;;) {
    const std::string answer = Prompt("IMPORT LENGTH", "Record Length of Source File :", default_text, 4);
    if (answer == "\x1b") {
      ConfirmCancelTransfer(true);
      continue;
    }
    const int length = TextToInt(answer);
    if (length >= 1 && length <= kMostRecordLength) {
      Transfer.Source.Settings.SourceRecordLength = length;
      return;
    }
    ShowMessage(kEntryErrorMessage, "Record Length must be between 1-1560");
  }
}

void ShowDelimiter() { ShowDelimiterChoice(Transfer.Source.Settings.Delimiter); }

void AskDelimiter() {
  // The leading colons call the global function of the same name rather than this one. A delimiter
  // of 0 means none is set yet, and the comma is then offered.
  Transfer.Source.Settings.Delimiter =
      ::AskDelimiter(Transfer.Source.Settings.Delimiter == 0 ? std::uint8_t{','} : Transfer.Source.Settings.Delimiter);
  ShowDelimiter();
}

// Looks at the file and lets the operator take the kind found.
bool DetectSourceType() {
  std::string block;
  DosFile file;
  std::uint64_t size = 0;
  // This first call gets no file content, so it can only tell whether the name alone is enough to
  // find a dBASE table. In that case the block stays empty and the reading below is skipped.
  const bool dbase = DetectSourceKind(Transfer.Source.Settings.FileName, "", 0).Kind == kDbaseTable;
  if (!dbase) {
    // The conditions run from left to right: the size is asked only after a successful open. An
    // empty file is refused like an unreadable one, since there is nothing to judge the kind by.
    if (OpenDosFile(Transfer.Source.Settings.FileName, DosOpenMode::Read, file) != kDosOk || DosFileSize(file, size) != kDosOk ||
        size == 0) {
      (void)CloseDosFile(file);
      ShowMessage(kFileErrorMessage, "The file is empty or cannot be read");
      return false;
    }
    block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kTextBlockSize)));
    std::size_t got = 0;
    (void)ReadDosFile(file, 0, block.data(), block.size(), got);
    // Cuts the buffer to the bytes really read; otherwise the zero bytes from the resize would be
    // judged and shown as file content.
    block.resize(got);
    (void)CloseDosFile(file);
  }
  const Detection found = DetectSourceKind(Transfer.Source.Settings.FileName, block, size);
  if (found.Kind < 0) return false;
  DefinitionHeader window;
  DefineWindow(window, "File Sample", 1, 80, 4, 18, 1, 14, 1, 15, 1, false, "FILE TYPE");
  const bool shown = !RunFlags.BatchRunActive;
  if (shown) {
    OpenWindow(window, true);
    // Shows up to 13 rows of kInputLineWidth bytes, cut by position and not at line ends. The
    // second condition stops at the end of a short block and leaves the window empty for a dBASE
    // table.
    for (int row = 0; row < 13 && static_cast<std::size_t>(row * kInputLineWidth) < block.size(); ++row) {
      std::string line = block.substr(static_cast<std::size_t>(row * kInputLineWidth), kInputLineWidth);
      // Control bytes such as CR, LF and tab are replaced by one visible character, so the columns
      // of the sample stay in step with the bytes.
      for (char& c : line) {
        if (static_cast<std::uint8_t>(c) < 32) c = static_cast<char>(250);
      }
      WriteInTextWindow(1, row + 1, line);
    }
  }
  const char answer = ShowMessage(kDetectedMessage, found.Text);
  if (shown) CloseWindow(window);
  if (answer != 'Y') return false;
  Transfer.Source.Settings.SourceType = found.Kind;
  // Only values that were found are stored. A length left at 0 makes AskSourceParameters ask for
  // it when the kind is kFixedRecords.
  if (found.RecordLength > 0) Transfer.Source.Settings.SourceRecordLength = found.RecordLength;
  if (found.Delimiter != 0) Transfer.Source.Settings.Delimiter = found.Delimiter;
  return true;
}

}  // namespace

// The source menu; false when the operator left it (the menu comes back).
bool ChooseSourceType() {
  // Clears what an earlier round left behind: an old length would suppress the length question,
  // and an old Detected would suppress the file name question.
  Transfer.Source.Settings.SourceRecordLength = 0;
  Transfer.Detected = false;
  Windows.HelpTopicName = "SOURCE TYPE";
  const int choice = ChooseFromScreenMenu(kSourceMenuScreen);
  if (choice == 0) {
    ConfirmCancelTransfer(false);
    return false;
  }
  if (choice == kDetectChoice) {
    // Detection needs the file before the kind is known, so the name is asked here. Detected then
    // tells AskSourceParameters not to ask for it again.
    if (!AskImportFileName()) return false;
    Transfer.Detected = DetectSourceType();
    return Transfer.Detected;
  }
  if (choice < 1 || choice > static_cast<int>(kMenuKinds.size())) return false;
  // Choices count from 1 and the table from 0: choice 3 takes entry 2, kDbaseTable. The range
  // check above keeps the index inside the table.
  Transfer.Source.Settings.SourceType = kMenuKinds[static_cast<std::size_t>(choice - 1)];
  return true;
}

namespace {

// Lines per label of a label image: 3 to 16, or "Variable" (up to 12, a
// blank line ends a label). A loaded saveset gives them.
bool AskLinesPerLabel(bool variable_offered) {
  if (Transfer.Savesets.IsLoaded && Transfer.Savesets.Loaded.SourceType == kTapeLabelImage && Transfer.Savesets.Loaded.SourceRecordLength > 0) {
    // Reverses the length formula in AskSourceParameters, which adds two lines to the label: 6
    // lines are stored as 8 line widths, and 8 - 2 gives 6 again.
    Transfer.Source.Settings.LabelLines = Transfer.Savesets.Loaded.SourceRecordLength / kInputLineWidth - 2;
    Transfer.Source.Settings.VariableLabels = false;
    return true;
  }
  if (Transfer.Savesets.IsLoaded && Transfer.Savesets.Loaded.LabelLines > 0) {
    Transfer.Source.Settings.LabelLines = Transfer.Savesets.Loaded.LabelLines;
    Transfer.Source.Settings.VariableLabels = false;
    return true;
  }
  std::vector<std::string> items;
  for (int n = 3; n <= 16; ++n) items.push_back(std::to_string(n) + " lines/label");
  if (variable_offered) items.push_back("Variable");
  // The menu is one string of cells of equal width with the heading as the first cell, so the
  // heading and the items must be padded to the width handed to ChooseFromPopup.
  std::string menu = PadRight("Lines/Label", kLabelLinesWidth, ' ');
  for (const std::string& item : items) menu += PadRight(item, kLabelLinesWidth, ' ');
  for (;;) {
    Windows.HelpTopicName = "LABEL LINES";
    const int choice = ChooseFromPopup(menu, kLabelLinesWidth, 6);
    // Leaving the menu without a choice just shows it again to an operator. In a batch run that
    // could repeat without end, so the function gives up instead.
    if (choice == 0) {
      if (RunFlags.BatchRunActive) return false;
      continue;
    }
    // The items start at 3 lines, so choice 1 means 3 and choice 14 means 16. "Variable", when
    // offered, is item 15 and must be tested first, or it would count as 17 lines.
    Transfer.Source.Settings.VariableLabels = variable_offered && choice == static_cast<int>(items.size());
    Transfer.Source.Settings.LabelLines = Transfer.Source.Settings.VariableLabels ? kVariableLabelLines : choice + 2;
    return true;
  }
}

// Screen 35: tape files and blocks to skip and the EBCDIC switch, edited
// until F2; F10 asks to cancel the transfer.
void AskTapeParameters() {
  // In a batch run the screen is skipped and the tape settings keep the values they have.
  if (RunFlags.BatchRunActive) return;
  DefinitionHeader screen;
  if (OpenScreenWindow(screen, kTapeScreen) != LoadScreenStatus::Loaded) return;
  SourceSettings& settings = Transfer.Source.Settings;
  const std::array<std::string, 3> texts = {std::to_string(settings.TapeFilesToSkip),
                                            std::to_string(settings.TapeBlocksToSkip), settings.Ebcdic ? "Y" : "N"};
  std::array<DefinitionField*, 3> fields{};
  for (int k = 0; k < 3; ++k) {
    // The three entry fields sit at positions 2, 4 and 6 of the screen. A position without a field
    // gives null, which is why the pointers are tested here and again when the texts are read.
    fields[static_cast<std::size_t>(k)] = ScreenFieldAt(screen, 2 * k + 2);
    if (DefinitionField* field = fields[static_cast<std::size_t>(k)]) {
      field->Text = texts[static_cast<std::size_t>(k)];
      DrawRecordField(*field);
    }
  }
  ShowFunctionKeyBar(kTapeKeyBar);
  // Only F2 ends the editing. After F10, if the cancel question returns, the fields are edited
  // further with what was typed so far.
  for (;;) {
    const std::uint8_t key = EditScreenFields(screen, fields[0]);
    if (key == kKeyF2) break;
    if (key == kKeyF10) ConfirmCancelTransfer(true);
  }
  const auto text = [&fields](int k) { return fields[static_cast<std::size_t>(k)] != nullptr ? fields[static_cast<std::size_t>(k)]->Text : std::string(); };
  // Out-of-range counts are pulled to the nearest limit without a message: 1200 becomes 999. The
  // texts must be read before the screen fields are freed below.
  settings.TapeFilesToSkip = static_cast<int>(std::clamp<long>(TextToInt(text(0)), 0, 999));
  settings.TapeBlocksToSkip = static_cast<int>(std::clamp<long>(TextToInt(text(1)), 0, 999));
  settings.Ebcdic = UpperCase(text(2)) == "Y";
  CloseWindow(screen);
  FreeScreenFields(screen, 0);
}

// The line length of a tape label image, 1 to 255.
void AskTapeLineLength() {
  for (;;) {
    const std::string answer = Prompt("LINE LENGTH", "Line Length of Tape Image :",
                                      std::to_string(Transfer.Source.Settings.TapeLineLength), 3);
    if (answer == "\x1b") {
      ConfirmCancelTransfer(true);
      continue;
    }
    const long length = TextToInt(answer);
    if (length >= 1 && length <= static_cast<long>(kMostLabelLineLength)) {
      Transfer.Source.Settings.TapeLineLength = static_cast<int>(length);
      return;
    }
    ShowMessage(kEntryErrorMessage, "Line Length must be between 1-255");
  }
}

// The field count of a merge file from its first 4096 bytes.
int MergeFileFields(const std::string& name) {
  // Returns 0 when the file cannot be opened, and counts an empty block when the read fails.
  // AskSourceParameters takes 0 as "not a merge file".
  DosFile file;
  if (OpenDosFile(name, DosOpenMode::Read, file) != kDosOk) return 0;
  std::string block(4096, '\0');
  std::size_t got = 0;
  if (ReadDosFile(file, 0, block.data(), block.size(), got) != kDosOk) got = 0;
  (void)CloseDosFile(file);
  // Drops the unread rest of the buffer, so its zero bytes are not counted as file content.
  block.resize(got);
  return CountMergeFileFields(block);
}

}  // namespace

// The file name and the kind's settings, then the source opened; false
// when the source menu must come back.
bool AskSourceParameters() {
  for (;;) {
    const int kind = Transfer.Source.Settings.SourceType;
    // Another list has its own selection in SelectSourceList, so the file name, length and open
    // steps below do not apply to it.
    if (kind == kOtherList) return SelectSourceList();
    // Tape kinds have no file name to ask for, and a detected file has been named already.
    // Detected stays set after a successful open, so a repeated edit uses the same file without
    // asking.
    if (kind != kTapeRecords && kind != kTapeLabelImage && !Transfer.Detected && !AskImportFileName()) return false;
    bool ready = true;
    switch (Transfer.Source.Settings.SourceType) {
      case kFixedRecords:
        // Detection may have supplied the length; 0 means it is still open.
        if (Transfer.Source.Settings.SourceRecordLength == 0) AskRecordLength("");
        break;
      case kDbaseTable:
        ready = ForceSourceExtension("DBF");
        break;
      case kFixed284:
        ready = ForceSourceExtension("DAT");
        Transfer.Source.Settings.SourceRecordLength = 284;
        break;
      case kFixedDat:
        ready = ForceSourceExtension("DAT");
        if (ready) AskRecordLength("284");
        break;
      case kFixed256:
        Transfer.Source.Settings.SourceRecordLength = 256;
        break;
      case kTextLines:
        Transfer.Source.Settings.SourceRecordLength = 1024;
        break;
      case kDelimitedText:
        // The delimiter is asked only when neither detection nor a saveset stands behind the
        // settings.
        if (!Transfer.Detected && !Transfer.Savesets.IsLoaded) AskDelimiter();
        // Delimited rows have no fixed length, so the largest permitted record length is used.
        Transfer.Source.Settings.SourceRecordLength = kMostRecordLength;
        break;
      case kTapeRecords:
        AskTapeParameters();
        AskRecordLength("");
        break;
      case kTapeLabelImage:
        AskTapeLineLength();
        AskTapeParameters();
        if (!AskLinesPerLabel(false)) return false;
        // Two lines are added to the label lines: with 6 lines per label the record is 8 times
        // kInputLineWidth. AskLinesPerLabel relies on this sum when it works back from a saveset.
        Transfer.Source.Settings.SourceRecordLength = Transfer.Source.Settings.LabelLines * kInputLineWidth + 2 * kInputLineWidth;
        break;
      case kLabelImageText:
        if (!AskLinesPerLabel(true)) return false;
        Transfer.Source.Settings.SourceRecordLength = Transfer.Source.Settings.LabelLines * kInputLineWidth + 2 * kInputLineWidth;
        break;
      case kMergeFile:
        Transfer.Source.Settings.MergeFields = MergeFileFields(Transfer.Source.Settings.FileName);
        if (Transfer.Source.Settings.MergeFields == 0) {
          ShowMessage(kNotMergeFileMessage, Transfer.Source.Settings.FileName);
          Transfer.Detected = false;
          return false;
        }
        // One input line per merge field, but no more than kInputLines, so a file with many fields
        // cannot make the record longer than that.
        Transfer.Source.Settings.SourceRecordLength = std::min(Transfer.Source.Settings.MergeFields, kInputLines) * kInputLineWidth;
        break;
      case kAddressRecords:
        Transfer.Source.Settings.SourceRecordLength = 10 * kInputLineWidth;
        break;
      default:
        ShowMessage(kMessage142, "This kind cannot be read yet");
        return false;
    }
    std::string problem;
    // When ready is false, ForceSourceExtension has already shown its message, so neither the open
    // nor a second message follows.
    if (ready && OpenTransferSource(Transfer.Source, problem)) return true;
    if (ready) ShowMessage(kMessage142, problem);
    // A failed source ends batch mode, and clearing Detected makes the next attempt ask for the
    // file name again.
    if (RunFlags.BatchRunActive) CancelBatchMode();
    Transfer.Detected = false;
    return false;
  }
}

// The key one past the list's indexes stands for the record number: with 3 indexes that is key 4.
bool MergesByRecordNumber() {
  return Transfer.Run.MergeMode && Transfer.Run.MergeKey == ListDirectory.CurrentEntry.IndexCount + 1;
}

// Also true when the merge does not use the record number, since nothing has to be mapped then.
// Otherwise a value of that type needs both a source position and a length. False makes
// ListTransferMain open the editor again.
bool IsRecordNumberMapped() {
  if (!MergesByRecordNumber()) return true;
  if (std::any_of(Transfer.Run.Values.begin(), Transfer.Run.Values.end(), [](const TransferValue& value) {
        return value.FieldType == kRecordNumberValueType && value.RecordOffset > 0 && value.Length > 0;
      })) {
    return true;
  }
  // A script cannot map the field: the operator goes on by hand.
  if (RunFlags.BatchRunActive) CancelBatchMode();
  if (ShowMessage(kRecordNumberMessage) == static_cast<char>(kKeyF10)) ConfirmCancelTransfer(true);
  return false;
}

namespace {

// The callback returns true to stop at the first hit. Because found is overwritten for each
// visited field, going on after the hit would lose it.
bool FormHasRecordNumberField() {
  bool found = false;
  WalkFieldRing(Screens.RecordScreen.FieldRing, [&found](DefinitionField* field) {
    found = IsInputField(*field) && field->FieldType == kRecordNumberValueType;
    return found;
  });
  return found;
}

int InputFieldCount(DefinitionHeader& form) {
  int count = 0;
  WalkFieldRing(form.FieldRing, [&count](DefinitionField* field) {
    count += IsInputField(*field) ? 1 : 0;
    return false;
  });
  return count;
}

void RedrawDestinationForm() {
  DrawWindowFrame(Screens.RecordScreen, true);
  DrawScreenFields(Screens.RecordScreen);
}

// The record-number pseudo field "Rec #: " on the destination form (the
// history fields of the record header are left off), with a value of its
// own at the end of the values when they lack one.
void AddRecordNumberPseudoField() {
  DefinitionHeader& form = Screens.RecordScreen;
  // The history switch is turned off only while the header fields are added, then put back as it
  // was, so the layout keeps its own setting.
  const bool history = LayoutHistoryOn(form);
  SetLayoutHistoryOn(form, false);
  AddRecordHeaderFields();
  SetLayoutHistoryOn(form, history);
  // Keeps repeated calls from piling up values. If the form now has 13 input fields and there are
  // 12 values, one is appended; after the field is removed and added again, 13 values are there
  // and none is added.
  if (static_cast<int>(Transfer.Run.Values.size()) < InputFieldCount(form)) {
    TransferValue value;
    value.Text = "Rec #";
    value.FieldType = kRecordNumberValueType;
    value.DestinationWidth = kRecordNumberWidth;
    Transfer.Run.Values.push_back(value);
  }
  RedrawDestinationForm();
}

// Takes the fields off the form only. The value stays in Transfer.Run.Values, so a mapping made in
// the editor survives for IsRecordNumberMapped and the run.
void RemoveRecordNumberPseudoField() {
  RemoveRecordHeaderFields();
  RedrawDestinationForm();
}

// A merge keyed on the record number with nothing mapping it yet: the
// form gets the field to map. True when it was added.
bool OfferRecordNumberField() {
  // A form that already has the field, for example through AddRecordNumberField, gives false, so
  // the caller leaves that field in place afterwards.
  if (!MergesByRecordNumber() || FormHasRecordNumberField()) return false;
  AddRecordNumberPseudoField();
  return true;
}

// The source opened, checked and edited; false when the source menu must
// come back.
bool StartTransferEditing() {
  if (!AskSourceParameters()) return false;
  const int kind = Transfer.Source.Settings.SourceType;
  // These three kinds are split at line ends, so a text without them cannot be cut into records.
  // The check needs Source.Text and so must follow the open; on failure the source is closed
  // before returning.
  if ((kind == kTextLines || kind == kDelimitedText || kind == kLabelImageText) && !HasLineEnds(Transfer.Source.Text)) {
    ShowMessage(kNoLineEndsMessage);
    CloseTransferSource(Transfer.Source);
    return false;
  }
  EditTransferSpecification(Screens.RecordScreen);
  CloseTransferSource(Transfer.Source);
  return true;
}

void OpenDestinationForm() {
  FreeScreenFields(Screens.RecordScreen, 0);
  if (!LoadListLayout(Screens.RecordScreen, ListDirectory.CurrentEntry.LayoutNumber)) {
    ShowMessage(kMessage14);
    EndTransfer();
  }
  // The plain title is kept for the savesets before the screen heading is put in front of it; the
  // other way round, the heading would become part of the saved title.
  Transfer.Savesets.LayoutTitle = Screens.RecordScreen.Title;
  Screens.RecordScreen.Title = "Destination File Layout: " + Screens.RecordScreen.Title;
  LocatePostalFields(Screens.RecordScreen);
  OpenWindow(Screens.RecordScreen, true);
  DrawScreenFields(Screens.RecordScreen);
  ShowListHeader();
}

}  // namespace

// Puts the pseudo field on the form when the values of a loaded saveset already map the record
// number, so that value has a field to belong to. Without such a value the form stays as it is.
void AddRecordNumberField() {
  if (std::any_of(Transfer.Run.Values.begin(), Transfer.Run.Values.end(), [](const TransferValue& value) {
        return value.FieldType == kRecordNumberValueType && value.Length > 0;
      })) {
    AddRecordNumberPseudoField();
  }
}

// Puts the shared structures back to their defaults and resets the editor and source list too, so
// nothing from an earlier run carries over.
void ResetTransferProgram() {
  Transfer = TransferProgramState{};
  Parsing = ParsingState{};
  ResetTransferEditor();
  ResetSourceList();
}

void ListTransferMain() {
  AssignDefinitionFiles();
  BatchProgramSetup setup;
  setup.VariableNames = kTransferVariableNames;
  setup.VariableDefaults = kTransferVariableDefaults;
  InitBatchUnit(setup);
  InitRecordEntryUnit();
  InitDbfUnit();
  ResetTransferProgram();
  // The transfer needs a current list with a layout to write into, so this is checked before the
  // destination form is loaded.
  if (ListDirectory.CurrentListNumber <= 0 || ListDirectory.CurrentEntry.LayoutNumber < 0) {
    ShowMessage(kMessage23);
    EndTransfer();
  }
  OpenDestinationForm();
  if (ListDirectory.DirHeader.ScriptActive != 0) {
    FindBatchSection("[IMPORT]");
    // The script is advanced only if batch mode is active after the search for the section.
    if (RunFlags.BatchRunActive) NextBatchStep();
  }
  ChooseTransferSaveset();
  LoadSuffixTable();
  // Runs after the saveset is chosen, because the test looks at the values the saveset brought in.
  if (Transfer.Savesets.IsLoaded) AddRecordNumberField();
  do {
    Transfer.Run.BackToSourceChoice = false;
    if (!Transfer.Savesets.IsLoaded && !ChooseSourceType()) {
      // In a do-while loop, continue jumps to the condition at the bottom, so the flag must be set
      // first or the loop would end here instead of showing the menu again.
      Transfer.Run.BackToSourceChoice = true;
      continue;
    }
    bool edited = false;
    // Repeats the source questions and the editor while a merge by record number has no mapping
    // for it. A failed start or a cancel ends the repetition.
    do {
      AskExistingNamesAction();
      const bool added = OfferRecordNumberField();
      edited = StartTransferEditing();
      // The field is on the form only during editing. Removing it before the mapping test does no
      // harm, since that test reads the values and not the form.
      if (added) RemoveRecordNumberPseudoField();
    } while (edited && !Transfer.Run.Cancelled && !IsRecordNumberMapped());
    if (!edited) {
      Transfer.Run.BackToSourceChoice = true;
      continue;
    }
    if (!Transfer.Run.Cancelled) RunTransfer();
  } while (Transfer.Run.BackToSourceChoice && !Transfer.Run.Cancelled);
  // Only a specification built by hand is offered for saving; one that came from a saveset is
  // stored already, and a cancelled run leaves nothing to keep.
  if (!Transfer.Run.Cancelled && !Transfer.Savesets.IsLoaded) SaveTransferSpecification();
  EndTransfer();
}

}  // namespace transfer
