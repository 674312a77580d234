// The export as the operator runs it: the fields chosen on the list's
// layout screen, the options, the output file, the run over the processing
// sequence, and the way back to OV-MAIN.
#include <algorithm>

#include <fmt/format.h>

#include "common/listdata/batch.h"
#include "common/listdata/chain.h"
#include "common/listdata/cleanup.h"
#include "common/listdata/datafile.h"
#include "common/listdata/directory.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/sequence.h"
#include "common/output/tapeoutput.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/numbers.h"
#include "common/screen/progress.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "transfer/merge.h"

namespace merge {

namespace {

constexpr int kExportBar = kBar60;
constexpr int kLeaveMessage = kMessage17;
constexpr int kNoFieldsMessage = kMessage105;
constexpr int kTooLongMessage = kMessage106;
constexpr int kCreateFailedMessage = kMessage134;
constexpr int kReplaceMessage = kMessage241;
constexpr int kFieldNamesMessage = kMessage180;
constexpr int kFloppyDbaseMessage = kMessage188;
constexpr int kLengthColumn = 60;
constexpr int kStatusRow = 24;
constexpr int kOutputBufferBytes = 8192;

enum SelectionChoice : int {
  kChoiceHelp = 1,
  kChoiceRun = 2,
  kChoiceToggle = 3,
  kChoiceToggleBlank = 4,
  kChoiceSequence = 6,
  kChoicePrint = 7,
  kChoiceAll = 8,
  kChoiceLeave = 10,
};

// The text or dBASE output being written.
struct ExportOutput {
  DosFile File;
  std::uint64_t At = 0;
  std::string Held;
  DbfHeader Table;
};
ExportOutput Output;
bool SequenceChosen = false;

std::string Prompt(std::string_view help, std::string_view text, std::string_view default_text, int width,
                   bool& cancelled) {
  std::uint8_t end_key = 0;
  std::string answer = PromptLine(help, text, default_text, width, 1, end_key);
  cancelled = end_key == kKeyF10;
  Trim(answer);
  return answer;
}

bool AnswerIsYes(std::string_view help, std::string_view text) {
  bool cancelled = false;
  const std::string answer = Prompt(help, text, "N", 1, cancelled);
  return !cancelled && !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y');
}

std::vector<DefinitionField*> InputFields() {
  std::vector<DefinitionField*> fields;
  DefinitionField* field = RecordScreen.FieldRing;
  for (int n = 0; field != nullptr && n <= kMaxRingNodes; ++n) {
    if (IsInputField(*field)) fields.push_back(field);
    field = field->Next;
    if (field == RecordScreen.FieldRing) break;
  }
  return fields;
}

void DrawExportMark(const DefinitionField& field) {
  const int column = Windows.WindowOriginColumn + std::max<int>(field.Column, 1);
  const int row = Windows.WindowOriginRow + field.Row;
  if (IsExported(field)) {
    WriteStringAt(column, row, HasTrailingBlank(field) ? 14 : 15, 5, std::string(field.Length, '*'));
  } else {
    DrawRecordField(field);
  }
}

void ShowOutputLength() {
  WriteStringAt(kLengthColumn, kStatusRow, 15, 0, "Output Length: " + fmt::format("{:>5}", OutputRecordLength()));
}

void FlushHeld() {
  if (Output.Held.empty()) return;
  if (WriteDosFile(Output.File, Output.At, Output.Held.data(), Output.Held.size()) != kDosOk) {
    RunCancelled = true;
    Export.Cancelled = true;
  }
  Output.At += Output.Held.size();
  Output.Held.clear();
}

void WriteOutput(std::string_view bytes) {
  if (Export.ToTape) {
    (void)WriteTapeTextLine(bytes.substr(0, bytes.size() - (HasLineEnd(Export.Kind) ? 2 : 0)), true);
    return;
  }
  Output.Held.append(bytes);
  if (Output.Held.size() >= kOutputBufferBytes) FlushHeld();
}

// The list's data file path without its extension: "C:ACUSTOMS".
std::string ListPath() { return ListDirectory.ListDataFileName; }

bool ChosenFieldWouldBeTooLong(const DefinitionField& field) {
  return Export.Kind == kWordStarExport && OutputRecordLength() + ExportFieldWidth(field) > kWordStarRecordLimit;
}

// A WordStar field without a caption gets a variable name typed for it;
// false when the operator gave none.
bool NameWordStarField(DefinitionField& field) {
  if (Export.Kind != kWordStarExport || !FieldCaption(field).empty()) return true;
  if (field.Prev == nullptr || field.Prev->Kind != kTextItem) return true;
  for (;;) {
    bool cancelled = false;
    const std::string name = Prompt("NO NAME", "Enter A Variable Name For This Field", "", 15, cancelled);
    if (cancelled) return false;
    if (!name.empty()) {
      field.Prev->Text = name;
      return true;
    }
  }
}

void ToggleField(DefinitionField& field, bool with_blank) {
  if (!IsExported(field)) {
    if (ChosenFieldWouldBeTooLong(field)) {
      ShowMessage(kTooLongMessage);
      return;
    }
    if (!NameWordStarField(field)) return;
  }
  field.SkipMark = IsExported(field) ? 0 : 1;
  field.AutoAdvance = (with_blank && IsExported(field)) ? 1 : 0;
  ToggleExportField(field);
  DrawExportMark(field);
}

void ChooseSequence() {
  ChooseProcessingSequence();
  if (Sequence.SequenceChoice != kSequenceCancelled) {
    ShowSequenceName();
    SequenceChosen = true;
  }
}

void AskDelimiter() {
  bool cancelled = false;
  const std::string answer = Prompt("DELIMITER", "Enter delimiter character (Press ESC to enter ASCII code): ",
                                    std::string(1, static_cast<char>(Export.Delimiter)), 1, cancelled);
  if (cancelled) {
    const int code = TextToInt(Prompt("DELIMITER", "Enter ASCII delimiter code: ", "", 3, cancelled));
    if (!cancelled && code > 0 && code < 256) Export.Delimiter = static_cast<std::uint8_t>(code);
  } else if (!answer.empty()) {
    Export.Delimiter = static_cast<std::uint8_t>(answer[0]);
  }
  const std::uint8_t c = Export.Delimiter;
  WriteStringAt(2, kStatusRow, 15, 0,
                c < 32 ? "Field Delimiter: [" + std::to_string(c) + "] ASCII Code"
                       : "Field Delimiter: " + std::string(1, static_cast<char>(c)));
}

void AskOptions() {
  if (BatchRunActive) return;
  Export.IncludeMasks = AnswerIsYes("INCLUDE MASKS", "Include mask characters in output file");
  if (Export.Kind == kDelimitedExport) AskDelimiter();
  if (Export.HasLookupField) {
    Export.LookupNumbers = AnswerIsYes("INCLUDE LOOKUP", "Use Lookup Table Numbers in output file?");
  }
}

void ConfirmLeave(std::string_view what) {
  if (ShowMessage(kLeaveMessage, what) == 'Y') LeaveToMain();
}

bool IsFloppy(char drive) { return drive == 'A' || drive == 'B'; }

char DriveOf(std::string_view name) { return name.size() > 1 && name[1] == ':' ? name[0] : 'C'; }

std::string WithExtension(std::string name, std::string_view extension) {
  const std::size_t slash = name.find_last_of("\\:");
  const std::size_t dot = name.find('.', slash == std::string::npos ? 0 : slash);
  if (dot != std::string::npos) name.erase(dot);
  return name + std::string(extension);
}

// The popup for an existing file; false when the name must be asked again.
bool AskExistingFileAction() {
  if (BatchRunActive) {
    Export.Append = !Batch.OverwriteOutput;
    return true;
  }
  Windows.HelpTopicName = "FILE EXISTS";
  const int choice = ChooseFromPopup(
      "File Already Exists        Rename Output File         Overwrite File             Append Data to End of File ",
      27, 1);
  if (choice == 2) return true;
  if (choice == 3) {
    Export.Append = true;
    return true;
  }
  return false;
}

// Opens the text output: created, or positioned for appending before a
// closing ^Z so that the appended records are not hidden behind it.
bool OpenTextOutput(const std::string& name) {
  Output = ExportOutput{};
  if (Export.Append && OpenDosFile(name, DosOpenMode::ReadWrite, Output.File) == kDosOk) {
    std::uint64_t size = 0;
    (void)DosFileSize(Output.File, size);
    char last = 0;
    std::size_t got = 0;
    if (size > 0 && ReadDosFile(Output.File, size - 1, &last, 1, got) == kDosOk && got == 1 && last == kEndOfFile) {
      --size;
      (void)TruncateDosFile(Output.File, size);
    }
    Output.At = size;
    return true;
  }
  return OpenDosFile(name, DosOpenMode::Create, Output.File) == kDosOk;
}

bool OpenWordStarFiles() {
  const std::string base = ListPath();
  for (const char* extension : {".WS", ".MRG"}) {
    const std::string name = base + extension;
    if (DosFileExists(name) && !BatchRunActive && ShowMessage(kReplaceMessage, name) != 'Y') return false;
  }
  return true;
}

}  // namespace

[[noreturn]] void LeaveToMain() {
  CloseProgress();
  ResetExportState();
  ChainToProgram("OV-MAIN.EXE");
}

void SelectAllExportFields() {
  for (DefinitionField* field : InputFields()) {
    if (IsExported(*field)) continue;
    if (ChosenFieldWouldBeTooLong(*field)) break;
    field->SkipMark = 1;
    ToggleExportField(*field);
    DrawExportMark(*field);
  }
}

void PrintExportLayout() {
  // The layout as a list on the screen's status row: a printout is the
  // operator's choice of device, which OV-MAIN sets up.
  ShowStatusLine("Output Record Length " + fmt::format("{:>5}", OutputRecordLength()) +
                 (IsDelimitedKind(Export.Kind) || Export.TabSeparated ? " (Variable)" : ""));
  if (!BatchRunActive) WaitForKey();
}

bool AskExportFileName() {
  if (Export.Kind == kWordStarExport) {
    if (!OpenWordStarFiles()) return false;
    Export.FileName = ListPath() + ".MRG";
    return true;
  }
  const std::string default_name = ListPath() + (Export.Kind == kDbaseExport ? ".DBF" : ".ASC");
  for (;;) {
    bool cancelled = false;
    std::string name = UpperCase(Prompt("OUTPUT FILENAME", "Enter File Name To Receive Output", default_name, 40,
                                        cancelled));
    if (cancelled) {
      ConfirmLeave("Export List");
      continue;
    }
    if (name.empty()) continue;
    Export.Append = false;
    if (name == "TAPE:") {
      Export.ToTape = true;
      Export.FileName = name;
      return true;
    }
    const char drive = DriveOf(name);
    if (Export.Kind == kDbaseExport) {
      if (IsFloppy(drive)) {
        ShowMessage(kFloppyDbaseMessage);
        continue;
      }
      name = WithExtension(name, ".DBF");
      if (DosFileExists(name) && !BatchRunActive && ShowMessage(kReplaceMessage, name) != 'Y') continue;
      Export.FileName = name;
      return true;
    }
    Export.TabSeparated = !IsDelimitedKind(Export.Kind) && name.find(".VP") != std::string::npos;
    if (DosFileExists(name) && !AskExistingFileAction()) continue;
    if (!OpenTextOutput(name)) {
      ShowMessage(kCreateFailedMessage, name);
      continue;
    }
    Export.FileName = name;
    return true;
  }
}

void RunExport() {
  const bool variable = IsDelimitedKind(Export.Kind) || Export.TabSeparated;
  if (Export.Kind == kDbaseExport) {
    const DbfFieldList fields = BuildDbfFieldList();
    Output = ExportOutput{};
    Output.Table.FileName = Export.FileName;
    Output.Table.RecordCount = 0;
    Output.Table.RecordLength = static_cast<std::uint16_t>(fields.empty() ? 1 : fields.back().Offset + fields.back().Length);
    if (!WriteDbfHeader(Output.Table, fields)) {
      ShowMessage(kCreateFailedMessage, Export.FileName);
      LeaveToMain();
    }
    Output.File = Output.Table.File;
    Output.At = Output.Table.HeaderLength;
  } else if (Export.Kind == kWordStarExport && !Export.ToTape) {
    if (WriteWholeDosFile(ListPath() + ".WS", WordStarHeader(ListPath() + ".MRG")) != kDosOk ||
        !OpenTextOutput(Export.FileName)) {
      ShowMessage(kCreateFailedMessage, Export.FileName);
      LeaveToMain();
    }
  }
  if (Export.ToTape) StartTapeOutput(kDefaultTapeBlockSize);
  ShowStatusLine(variable ? std::string("Output File Record Length: Variable")
                          : "Output File Record Length: " + fmt::format("{:>5}", OutputRecordLength()));
  const std::uint32_t total = Sequence.RangeEnd >= Sequence.RangeStart ? Sequence.RangeEnd - Sequence.RangeStart + 1 : 0;
  OpenProgress("Export File Status", static_cast<long>(total));
  RunCancelled = false;
  if (BeginSequence()) {
    if (IsDelimitedKind(Export.Kind) &&
        (BatchRunActive ? Export.FieldNameLine : ShowMessage(kFieldNamesMessage) == 'Y')) {
      WriteOutput(FieldNameHeader());
    }
    std::uint32_t position = Sequence.RangeStart;
    while (!Export.Cancelled && position <= Sequence.RangeEnd) {
      bool skip = false;
      if (NextRecordInSequence(position, skip)) break;
      ++position;
      if (skip) {
        ++Export.Skipped;
      } else {
        std::string record = WriteExportRecord();
        if (Export.Kind == kDbaseExport) record.resize(Output.Table.RecordLength, ' ');
        WriteOutput(record);
        ++Export.Written;
      }
      if (CheckPauseKey("ASCII Output")) Export.Cancelled = true;
      UpdateProgress(static_cast<long>(Export.Written + Export.Skipped), static_cast<long>(Export.Skipped),
                     static_cast<long>(total));
    }
    EndSequence();
  }
  if (Export.ToTape) {
    FinishTapeOutput();
  } else {
    if (IsDelimitedKind(Export.Kind)) WriteOutput(std::string(1, kEndOfFile));
    FlushHeld();
    (void)CloseDosFile(Output.File);
    if (Export.Kind == kDbaseExport) (void)UpdateDbfHeader(Output.Table, Export.Written);
  }
  CloseProgress();
  if (!BatchRunActive && (!Export.Cancelled || Export.ToTape)) {
    ShowStatusLine("File Export Complete - Press Any Key");
    WaitForKey();
  }
  LeaveToMain();
}

void ExportList() {
  Export.Kind = ListDirectory.DirHeader.MergeMode;
  Export.Delimiter = ',';
  if (!LoadListLayout(RecordScreen, ListDirectory.CurrentEntry.LayoutNumber)) LeaveToMain();
  AddRecordHeaderFields();
  const std::vector<DefinitionField*> fields = InputFields();
  for (DefinitionField* field : fields) {
    field->SkipMark = 0;
    field->AutoAdvance = 0;
    if (field->FieldType == FieldTypeCode(FieldType::LookUpField)) Export.HasLookupField = true;
  }
  if (!BatchRunActive) OfferPreviousSort("Export File");
  if (!ListDatabase.ListDataFile.Open &&
      !OpenDataFile(ListDatabase.ListDataFile, ListDirectory.ListDataFileName + ListDirectory.ListDataExtension,
                    static_cast<std::uint32_t>(std::max<int>(ListDirectory.CurrentEntry.RecordLength, 1)))) {
    ShowMessage(kMessage5);
    LeaveToMain();
  }
  Sequence.RangeStart = 1;
  Sequence.RangeEnd = CountRecordsInSequence();
  Windows.HelpTopicName = "EXPORT";
  OpenWindow(RecordScreen, true);
  DrawScreenFields(RecordScreen);
  AskOptions();
  if (fields.empty()) {
    ShowMessage(kNoFieldsMessage);
    LeaveToMain();
  }
  std::size_t current = 0;
  int choice = kChoiceToggle;
  for (;;) {
    ShowOutputLength();
    DefinitionField& field = *fields[current];
    GotoXY(Windows.WindowOriginColumn + std::max<int>(field.Column, 1), Windows.WindowOriginRow + field.Row);
    ReadFunctionKeyChoice(kExportBar, choice);
    switch (choice) {
      case kChoiceHelp:
        break;
      case kChoiceToggle:
      case kChoiceToggleBlank:
        if (choice == kChoiceToggle || !IsDelimitedKind(Export.Kind)) ToggleField(field, choice == kChoiceToggleBlank);
        current = (current + 1) % fields.size();
        break;
      case kChoiceAll:
        SelectAllExportFields();
        break;
      case kChoiceSequence:
        ChooseSequence();
        break;
      case kChoicePrint:
        PrintExportLayout();
        break;
      case kChoiceRun:
        if (Export.Fields.empty()) {
          ShowMessage(kNoFieldsMessage);
          break;
        }
        if (!SequenceChosen && !Sequence.UseSortFile) {
          ChooseSequence();
          if (!SequenceChosen) break;
        }
        if (AskExportFileName()) RunExport();
        break;
      case kChoiceLeave:
        ConfirmLeave("Export File");
        break;
      case 11:
        current = 0;
        break;
      case 12:
        current = (current + 1) % fields.size();
        break;
      case 13:
        current = (current + fields.size() - 1) % fields.size();
        break;
      case 14:
        current = fields.size() - 1;
        break;
      default:
        break;
    }
  }
}

[[noreturn]] void MergeExportMain() {
  const int mode = ListDirectory.DirHeader.MergeMode;
  DropWaitingKeys();
  if (ListDirectory.CurrentListNumber <= 0) LeaveToMain();
  if (mode == kMergeInto || mode == kSubList) MergeOrSublist();
  if (mode >= kAsciiExport && mode <= kDbaseExport) ExportList();
  // A job this program does not know goes back to the main menu, which
  // can name another, rather than ending the suite.
  ShowMessage(kMessage108, std::to_string(mode));
  LeaveToMain();
}

}  // namespace merge
