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

constexpr int kSourceMenuScreen = 31;
constexpr int kDetectChoice = 14;
constexpr int kFileErrorMessage = kMessage144;
constexpr int kEntryErrorMessage = kMessage67;
constexpr int kBatchFileMessage = kMessage190;
constexpr int kNoLineEndsMessage = kMessage68;
constexpr int kStartTransferMessage = kMessage95;
constexpr int kNoValuesMessage = kMessage143;
constexpr int kDetectedMessage = kMessage192;
constexpr int kNotMergeFileMessage = kMessage169;
constexpr int kLabelLinesWidth = 15;

// Source kind of each choice of the source menu.
constexpr std::array<int, 13> kMenuKinds = {kOtherList, kFixedRecords, kDbaseTable, kFixed284, kFixedDat,
                                            kFixed256,  kTextLines,    kDelimitedText, kTapeRecords,
                                            kTapeLabelImage, kLabelImageText, kMergeFile, kAddressRecords};

bool Detected = false;

std::string Prompt(std::string_view help, std::string_view text, std::string_view default_text, int width) {
  std::uint8_t end_key = 0;
  std::string answer = PromptLine(help, text, default_text, width, 1, end_key);
  if (end_key == kKeyF10) return "\x1b";
  Trim(answer);
  return answer;
}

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
  if ((attributes & kAttrDirectory) != 0) {
    ShowMessage(kFileErrorMessage, name + " is a directory file");
    return false;
  }
  return true;
}

// Asks the file name until one is accepted; false when the run was cancelled.
bool AskImportFileName() {
  for (;;) {
    std::string name = Prompt("IMPORT FILE", "File to Import: ", Source.Settings.FileName, 50);
    if (name == "\x1b") {
      ConfirmCancelTransfer(true);
      continue;
    }
    name = UpperCase(name);
    if (HasWildcardOrFolderEnd(name)) {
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
      Source.Settings.FileName = name;
      return true;
    }
    if (RunFlags.BatchRunActive) {
      CancelBatchMode();
      ShowMessage(kBatchFileMessage, "File " + name + " not found");
    }
  }
}

bool ForceSourceExtension(std::string_view extension) {
  std::string& name = Source.Settings.FileName;
  const std::size_t slash = name.find_last_of("\\:");
  if (name.find('.', slash == std::string::npos ? 0 : slash) == std::string::npos) name += "." + std::string(extension);
  if (UpperCase(name).find("." + std::string(extension)) == std::string::npos) {
    ShowMessage(kFileErrorMessage, "The file must have the extension " + std::string(extension));
    return false;
  }
  return true;
}

void AskRecordLength(std::string_view default_text) {
  if (Savesets.IsLoaded && Savesets.Loaded.SourceRecordLength > 0) {
    Source.Settings.SourceRecordLength = Savesets.Loaded.SourceRecordLength;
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
      Source.Settings.SourceRecordLength = length;
      return;
    }
    ShowMessage(kEntryErrorMessage, "Record Length must be between 1-1560");
  }
}

void ShowDelimiter() {
  const std::uint8_t c = Source.Settings.Delimiter;
  WriteStringAt(40, 2, 15, 0, DelimiterText(c) + (c < 32 ? "" : "    "));
}

void AskDelimiter() {
  Source.Settings.Delimiter =
      ::AskDelimiter(Source.Settings.Delimiter == 0 ? std::uint8_t{','} : Source.Settings.Delimiter);
  ShowDelimiter();
}

// Looks at the file and lets the operator take the kind found.
bool DetectSourceType() {
  std::string block;
  DosFile file;
  std::uint64_t size = 0;
  const bool dbase = DetectSourceKind(Source.Settings.FileName, "", 0).Kind == kDbaseTable;
  if (!dbase) {
    if (OpenDosFile(Source.Settings.FileName, DosOpenMode::Read, file) != kDosOk || DosFileSize(file, size) != kDosOk ||
        size == 0) {
      (void)CloseDosFile(file);
      ShowMessage(kFileErrorMessage, "The file is empty or cannot be read");
      return false;
    }
    block.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kTextBlockSize)));
    std::size_t got = 0;
    (void)ReadDosFile(file, 0, block.data(), block.size(), got);
    block.resize(got);
    (void)CloseDosFile(file);
  }
  const Detection found = DetectSourceKind(Source.Settings.FileName, block, size);
  if (found.Kind < 0) return false;
  DefinitionHeader window;
  DefineWindow(window, "File Sample", 1, 80, 4, 18, 1, 14, 1, 15, 1, false, "FILE TYPE");
  const bool shown = !RunFlags.BatchRunActive;
  if (shown) {
    OpenWindow(window, true);
    for (int row = 0; row < 13 && static_cast<std::size_t>(row * kInputLineWidth) < block.size(); ++row) {
      std::string line = block.substr(static_cast<std::size_t>(row * kInputLineWidth), kInputLineWidth);
      for (char& c : line) {
        if (static_cast<std::uint8_t>(c) < 32) c = static_cast<char>(250);
      }
      WriteInTextWindow(1, row + 1, line);
    }
  }
  const char answer = ShowMessage(kDetectedMessage, found.Text);
  if (shown) CloseWindow(window);
  if (answer != 'Y') return false;
  Source.Settings.SourceType = found.Kind;
  if (found.RecordLength > 0) Source.Settings.SourceRecordLength = found.RecordLength;
  if (found.Delimiter != 0) Source.Settings.Delimiter = found.Delimiter;
  return true;
}

// The source menu; false when the operator left it (the menu comes back).
bool ChooseSourceType() {
  Source.Settings.SourceRecordLength = 0;
  Detected = false;
  Windows.HelpTopicName = "SOURCE TYPE";
  const int choice = ChooseFromScreenMenu(kSourceMenuScreen);
  if (choice == 0) {
    ConfirmCancelTransfer(false);
    return false;
  }
  if (choice == kDetectChoice) {
    if (!AskImportFileName()) return false;
    Detected = DetectSourceType();
    return Detected;
  }
  if (choice < 1 || choice > static_cast<int>(kMenuKinds.size())) return false;
  Source.Settings.SourceType = kMenuKinds[static_cast<std::size_t>(choice - 1)];
  return true;
}

// Lines per label of a label image: 3 to 16, or "Variable" (up to 12, a
// blank line ends a label). A loaded saveset gives them.
bool AskLinesPerLabel() {
  if (Savesets.IsLoaded && Savesets.Loaded.LabelLines > 0) {
    Source.Settings.LabelLines = Savesets.Loaded.LabelLines;
    Source.Settings.VariableLabels = false;
    return true;
  }
  std::vector<std::string> items;
  for (int n = 3; n <= 16; ++n) items.push_back(std::to_string(n) + " lines/label");
  items.push_back("Variable");
  std::string menu = PadRight("Lines/Label", kLabelLinesWidth, ' ');
  for (const std::string& item : items) menu += PadRight(item, kLabelLinesWidth, ' ');
  for (;;) {
    Windows.HelpTopicName = "LABEL LINES";
    const int choice = ChooseFromPopup(menu, kLabelLinesWidth, 6);
    if (choice == 0) {
      if (RunFlags.BatchRunActive) return false;
      continue;
    }
    Source.Settings.VariableLabels = choice == static_cast<int>(items.size());
    Source.Settings.LabelLines = Source.Settings.VariableLabels ? kVariableLabelLines : choice + 2;
    return true;
  }
}

// The field count of a merge file from its first 4096 bytes.
int MergeFileFields(const std::string& name) {
  DosFile file;
  if (OpenDosFile(name, DosOpenMode::Read, file) != kDosOk) return 0;
  std::string block(4096, '\0');
  std::size_t got = 0;
  if (ReadDosFile(file, 0, block.data(), block.size(), got) != kDosOk) got = 0;
  (void)CloseDosFile(file);
  block.resize(got);
  return CountMergeFileFields(block);
}

// The file name and the kind's settings, then the source opened; false
// when the source menu must come back.
bool AskSourceParameters() {
  for (;;) {
    if (!Detected && !AskImportFileName()) return false;
    bool ready = true;
    switch (Source.Settings.SourceType) {
      case kFixedRecords:
        if (Source.Settings.SourceRecordLength == 0) AskRecordLength("");
        break;
      case kDbaseTable:
        ready = ForceSourceExtension("DBF");
        break;
      case kFixed284:
        ready = ForceSourceExtension("DAT");
        Source.Settings.SourceRecordLength = 284;
        break;
      case kFixedDat:
        ready = ForceSourceExtension("DAT");
        if (ready) AskRecordLength("284");
        break;
      case kFixed256:
        Source.Settings.SourceRecordLength = 256;
        break;
      case kTextLines:
        Source.Settings.SourceRecordLength = 1024;
        break;
      case kDelimitedText:
        if (!Detected && !Savesets.IsLoaded) AskDelimiter();
        Source.Settings.SourceRecordLength = kMostRecordLength;
        break;
      case kLabelImageText:
        if (!AskLinesPerLabel()) return false;
        Source.Settings.SourceRecordLength = Source.Settings.LabelLines * kInputLineWidth + 2 * kInputLineWidth;
        break;
      case kMergeFile:
        Source.Settings.MergeFields = MergeFileFields(Source.Settings.FileName);
        if (Source.Settings.MergeFields == 0) {
          ShowMessage(kNotMergeFileMessage, Source.Settings.FileName);
          Detected = false;
          return false;
        }
        Source.Settings.SourceRecordLength = std::min(Source.Settings.MergeFields, kInputLines) * kInputLineWidth;
        break;
      default:
        ShowMessage(kMessage142, "This kind cannot be read yet");
        return false;
    }
    std::string problem;
    if (ready && OpenTransferSource(Source, problem)) return true;
    if (ready) ShowMessage(kMessage142, problem);
    if (RunFlags.BatchRunActive) CancelBatchMode();
    Detected = false;
    return false;
  }
}

// --- the transfer layout editor ----------------------------------------------------------

void ShowRecordInForm() {
  int n = 0;
  for (DefinitionField* field = Screens.RecordScreen.FieldRing; field != nullptr;) {
    ++n;
    if (IsInputField(*field)) {
      field->Text = GetFieldText(field, true, false, false);
      for (char& c : field->Text) c = static_cast<char>(static_cast<std::uint8_t>(c) & 0x7F);
      DrawRecordField(*field);
    }
    field = field->Next;
    if (field == Screens.RecordScreen.FieldRing || n > kMaxRingNodes) break;
  }
}

void ShowSourceRecord(std::uint32_t n) {
  std::uint32_t at = n;
  if (!ReadSourceRecord(Source, at)) {
    Source.InputBuffer.fill(' ');
  }
  BuildDestinationRecord(Source.InputBuffer);
  FillComputedFields(Screens.RecordScreen);
  ShowRecordInForm();
  WriteStringAt(2, 2, 15, 0, PadRight("Source Record " + LongToStrGroupedTrim(static_cast<long>(at), 10), 30, ' '));
}

bool AnyValueMapped() {
  return std::any_of(Run.Values.begin(), Run.Values.end(), [](const TransferValue& v) { return v.Length > 0; });
}

void OpenDestinationForm() {
  FreeScreenFields(Screens.RecordScreen, 0);
  if (!LoadListLayout(Screens.RecordScreen, ListDirectory.CurrentEntry.LayoutNumber)) {
    ShowMessage(kMessage14);
    EndTransfer();
  }
  Savesets.LayoutTitle = Screens.RecordScreen.Title;
  Screens.RecordScreen.Title = "Destination File Layout: " + Screens.RecordScreen.Title;
  LocatePostalFields(Screens.RecordScreen);
  OpenWindow(Screens.RecordScreen, true);
  DrawScreenFields(Screens.RecordScreen);
  ShowListHeader();
}

constexpr std::uint8_t kKeyAltF = 0x21;
constexpr int kToolsWidth = 31;
enum TransferTool : int { kToolFilterRecords = 5 };

// The editor's tools: "Filter Records" is the clean-up dialog.
void ChooseTransferTool() {
  const std::string menu =
      PopupText("Transfer Tools", kToolsWidth,
                {"Join Fields            [Alt-J]", "Split Fields           [Alt-S]", "Change Record Length   [Alt-L]",
                 "Clear All Transfer Values", "Filter Records         [Alt-F]", "Enter Constant         [Alt-C]",
                 "Change File Type"});
  Windows.HelpTopicName = "TRANSFORM/IMPORT";
  switch (ChooseFromPopup(menu, kToolsWidth, kToolFilterRecords)) {
    case 0:
      break;
    case kToolFilterRecords:
      EditCleanupOptions();
      break;
    default:
      ShowStatusLine("This Tool Is Not Available");
      ShortBeep();
      break;
  }
}

}  // namespace

void EditTransferSpecification(DefinitionHeader& layout) {
  if (!Savesets.IsLoaded) {
    CreateTransferValues(layout);
    MapValuesInOrder(Source);
  }
  std::uint32_t current = 1;
  ShowSourceRecord(current);
  if (RunFlags.BatchRunActive) return;
  ShowStatusLine("F2 Transfer  F8 Tools  Alt-F Filter  PgDn Next  PgUp Previous  F10 Leave");
  for (;;) {
    WaitForKey();
    const KeyEventRecord key = Keyboard.KeyEvent;
    if (!key.Extended) continue;
    if (key.code == kKeyF10) {
      ConfirmCancelTransfer(true);
    } else if (key.code == kKeyF2) {
      if (!AnyValueMapped()) {
        if (ShowMessage(kNoValuesMessage) == 'Y') ConfirmCancelTransfer(true);
        continue;
      }
      if (ShowMessage(kStartTransferMessage, ListDirectory.CurrentEntry.Description.Text()) == 'Y') return;
    } else if (key.code == kKeyF8 || key.code == kKeyAltF) {
      if (key.code == kKeyF8) ChooseTransferTool();
      else EditCleanupOptions();
      BuildDestinationRecord(Source.InputBuffer);
      ShowRecordInForm();
    } else if (key.code == kKeyPgDn) {
      if (!IsSequentialKind(Source.Settings.SourceType) && current >= Source.RecordCount) {
        ShortBeep();
        continue;
      }
      ShowSourceRecord(++current);
    } else if (key.code == kKeyPgUp) {
      if (IsSequentialKind(Source.Settings.SourceType) || current <= 1) {
        ShortBeep();
        continue;
      }
      ShowSourceRecord(--current);
    }
  }
}

void ListTransferMain() {
  AssignDefinitionFiles();
  BatchProgramSetup setup;
  setup.VariableNames = kTransferVariableNames;
  setup.VariableDefaults = kTransferVariableDefaults;
  InitBatchUnit(setup);
  InitRecordEntryUnit();
  InitDbfUnit();
  Run = TransferRun{};
  Source = SourceState{};
  Savesets = SavesetState{};
  Parsing = ParsingState{};
  if (ListDirectory.CurrentListNumber <= 0 || ListDirectory.CurrentEntry.LayoutNumber < 0) {
    ShowMessage(kMessage23);
    EndTransfer();
  }
  OpenDestinationForm();
  if (ListDirectory.DirHeader.ScriptActive != 0) {
    FindBatchSection("[IMPORT]");
    if (RunFlags.BatchRunActive) NextBatchStep();
  }
  ChooseTransferSaveset();
  LoadSuffixTable();
  do {
    Run.BackToSourceChoice = false;
    if (!Savesets.IsLoaded && !ChooseSourceType()) {
      Run.BackToSourceChoice = true;
      continue;
    }
    if (!AskSourceParameters()) {
      Run.BackToSourceChoice = true;
      continue;
    }
    if ((Source.Settings.SourceType == kTextLines || Source.Settings.SourceType == kDelimitedText ||
         Source.Settings.SourceType == kLabelImageText) &&
        !HasLineEnds(Source.Text)) {
      ShowMessage(kNoLineEndsMessage);
      CloseTransferSource(Source);
      Run.BackToSourceChoice = true;
      continue;
    }
    AskExistingNamesAction();
    EditTransferSpecification(Screens.RecordScreen);
    CloseTransferSource(Source);
    RunTransfer();
  } while (Run.BackToSourceChoice && !Run.Cancelled);
  if (!Run.Cancelled && !Savesets.IsLoaded) SaveTransferSpecification();
  EndTransfer();
}

}  // namespace transfer
