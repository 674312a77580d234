// The export as the operator runs it: the fields chosen on the list's
// layout screen, the options, the output file, the run over the processing
// sequence, and the way back to OV-MAIN.
#include <algorithm>

#include <fmt/format.h>

#include "common/listdata/batch.h"
#include "common/listdata/chain.h"
#include "common/listdata/cleanup.h"
#include "common/listdata/datafile.h"
#include "common/listdata/delimiter.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/fieldtypes.h"
#include "common/listdata/layout.h"
#include "common/listdata/printengine.h"
#include "common/listdata/recordentry.h"
#include "common/listdata/selectionsets.h"
#include "common/listdata/sequence.h"
#include "common/listdata/transferdisk.h"
#include "common/output/tapeoutput.h"
#include "common/screen/dosservices.h"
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
constexpr int kInsertDiskMessage = kMessage83;
constexpr int kEraseDiskMessage = kMessage84;
constexpr int kNextDiskMessage = kMessage147;
constexpr int kDisksNeededMessage = kMessage148;
constexpr int kLengthColumn = 60;
constexpr int kStatusRow = 24;
// WriteOutput flushes once this much is held. The record that crosses the mark is written whole
// with the rest, so a single write can be larger.
constexpr int kOutputBufferBytes = 8192;

// The numbers the key bar and the script steps give for an action. ExportList also handles 11 to
// 14, which move the cursor between fields.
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
  // File offset at which the held bytes will be written. Each write names its position, so this
  // must move on with every flush.
  std::uint64_t At = 0;
  // Bytes accepted but not yet written; they are lost unless FlushHeld runs before the file is
  // closed.
  std::string Held;
  // Used for dBASE output only. Its file is copied to File, so records go through the same buffer
  // as text, and it is kept to update the record count at the end.
  DbfHeader Table;
  // A text export to a floppy: its drive and the room left on the disk.
  char FloppyDrive = 0;
  // Set a little below the real free space by RoomOnDisk and lowered by one record length for each
  // record.
  std::int64_t RoomLeft = 0;
};
ExportOutput Output;
// Set once a sequence has been accepted, so the run does not ask for it again.
bool SequenceChosen = false;

std::string Prompt(std::string_view help, std::string_view text, std::string_view default_text, int width,
                   bool& cancelled) {
  std::uint8_t end_key = 0;
  std::string answer = PromptLine(help, text, default_text, width, 1, end_key);
  // F10 is reported through the flag and the text is still returned, so callers must look at the
  // flag before using the answer.
  cancelled = end_key == kKeyF10;
  Trim(answer);
  return answer;
}


std::vector<DefinitionField*> InputFields() {
  std::vector<DefinitionField*> fields;
  DefinitionField* field = Screens.RecordScreen.FieldRing;
  // The walk ends on returning to the first node. The count is a second stop, for a ring that does
  // not close on itself. The ring order found here is what field places and batch field numbers
  // refer to.
  for (int n = 0; field != nullptr && n <= kMaxRingNodes; ++n) {
    if (IsInputField(*field)) fields.push_back(field);
    field = field->Next;
    if (field == Screens.RecordScreen.FieldRing) break;
  }
  return fields;
}

// A chosen field is a bar of "*"; any other shows where it lies as a bar
// of light shade in the window's colours, in colour and monochrome alike.
void DrawExportMark(const DefinitionField& field) {
  const int column = Windows.WindowOriginColumn + std::max<int>(field.Column, 1);
  const int row = Windows.WindowOriginRow + field.Row;
  // A field of length 0 still gets a bar one character wide, so it can be seen.
  const auto width = static_cast<std::size_t>(std::max<int>(field.Length, 1));
  if (IsExported(field)) {
    // The colour shows the trailing blank: 14 with it, 15 without.
    WriteStringAt(column, row, HasTrailingBlank(field) ? 14 : 15, 5, std::string(width, '*'));
  } else {
    WriteStringAt(column, row, Windows.CurrentWindow.TextColor, Windows.CurrentWindow.TextBackground,
                  std::string(width, '\xB0'));
  }
}

// The layout screen with a mark for every field.
void DrawExportFields(const std::vector<DefinitionField*>& fields) {
  // The layout is drawn first because the marks are written over it.
  DrawScreenFields(Screens.RecordScreen);
  for (const DefinitionField* field : fields) DrawExportMark(*field);
}

void ShowOutputLength() {
  WriteStringAt(kLengthColumn, kStatusRow, 15, 0, "Output Length: " + fmt::format("{:>5}", OutputRecordLength()));
}

void FlushHeld() {
  if (Output.Held.empty()) return;
  // A failed write sets both cancel flags; Export.Cancelled is the one that ends the loop in
  // RunExport. The offset still moves and the buffer is still emptied, so the same bytes are not
  // tried again.
  if (WriteDosFile(Output.File, Output.At, Output.Held.data(), Output.Held.size()) != kDosOk) {
    RunFlags.RunCancelled = true;
    Export.Cancelled = true;
  }
  Output.At += Output.Held.size();
  Output.Held.clear();
}

void WriteOutput(std::string_view bytes) {
  // On tape each call makes one line, without the CR/LF that the kind puts at its end. For those
  // kinds callers must pass a complete record or header line, not a part of one.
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
  // Adds the field to the current total, so it has to be asked before the field is in
  // Export.Fields, or the field would count twice. A record exactly at the limit is accepted.
  return Export.Kind == kWordStarExport && OutputRecordLength() + ExportFieldWidth(field) > kWordStarRecordLimit;
}

// A WordStar field without a caption gets a variable name typed for it;
// false when the operator gave none.
bool NameWordStarField(DefinitionField& field) {
  if (Export.Kind != kWordStarExport || !FieldCaption(field).empty()) return true;
  // Without a text item before the field there is nowhere to keep a name, so the field is accepted
  // as it is.
  if (field.Prev == nullptr || field.Prev->Kind != kTextItem) return true;
  for (;;) {
    bool cancelled = false;
    const std::string name = Prompt("NO NAME", "Enter A Variable Name For This Field", "", 15, cancelled);
    if (cancelled) return false;
    if (!name.empty()) {
      // The name goes into the loaded layout's caption item, where FieldCaption finds it when the
      // variable list is built. It also stops the question from coming up again for this field.
      field.Prev->Text = name;
      return true;
    }
  }
}

void ToggleField(DefinitionField& field, bool with_blank) {
  // The length and name checks apply only to a field being added; one already chosen can be taken
  // out whatever the total is.
  if (!IsExported(field)) {
    if (ChosenFieldWouldBeTooLong(field)) {
      ShowMessage(kTooLongMessage);
      return;
    }
    if (!NameWordStarField(field)) return;
  }
  // The order of these three steps matters. The mark is flipped first, the blank is set only if
  // the field is now chosen, and ToggleExportField then adds or removes the field according to the
  // new mark.
  field.SkipMark = IsExported(field) ? 0 : 1;
  field.AutoAdvance = (with_blank && IsExported(field)) ? 1 : 0;
  ToggleExportField(field);
  DrawExportMark(field);
}

// The places in the layout ring of the fields chosen, with their
// trailing blank, in the order chosen.
std::vector<std::pair<int, bool>> ChosenFieldPlaces() {
  // Places are saved instead of pointers because the layout's fields change while the selection
  // dialog runs.
  std::vector<std::pair<int, bool>> places;
  const std::vector<DefinitionField*> ring = InputFields();
  for (DefinitionField* field : Export.Fields) {
    const auto at = std::find(ring.begin(), ring.end(), field);
    // A chosen field that is not in the ring is left out of the saved places.
    if (at != ring.end()) places.emplace_back(static_cast<int>(at - ring.begin()), HasTrailingBlank(*field));
  }
  return places;
}

// The selection dialog takes the record header fields out of the layout
// and does not put them back: they are added again and the fields chosen
// found again by their places.
void RestoreChosenFields(const std::vector<std::pair<int, bool>>& places) {
  // Must come before InputFields, since the saved places were counted with the header fields in
  // the ring.
  AddRecordHeaderFields();
  Export.Fields.clear();
  const std::vector<DefinitionField*> ring = InputFields();
  // All marks are cleared first, so that only the fields in the saved places end up chosen.
  for (DefinitionField* field : ring) {
    field->SkipMark = 0;
    field->AutoAdvance = 0;
  }
  for (const auto& [place, blank] : places) {
    // Guards against a ring that is shorter than when the places were saved.
    if (place >= static_cast<int>(ring.size())) continue;
    DefinitionField& field = *ring[static_cast<std::size_t>(place)];
    field.SkipMark = 1;
    field.AutoAdvance = blank ? 1 : 0;
    // Adding in the saved order keeps the output columns in the order the operator chose.
    Export.Fields.push_back(&field);
  }
}

void ChooseSequence() {
  // The places are saved before the dialog and restored after it even if it was cancelled, because
  // the layout is changed either way. Callers holding a list from InputFields must fetch it again
  // afterwards.
  const std::vector<std::pair<int, bool>> places = ChosenFieldPlaces();
  ChooseProcessingSequence();
  RestoreChosenFields(places);
  if (Sequence.SequenceChoice != kSequenceCancelled) {
    ShowSequenceName();
    SequenceChosen = true;
  }
}

void AskExportDelimiter() {
  Export.Delimiter = AskDelimiter(Export.Delimiter);
  ShowDelimiterChoice(Export.Delimiter);
}

void AskOptions() {
  // In a batch run TakeBatchExportSettings sets these options from the script instead.
  if (RunFlags.BatchRunActive) return;
  Export.IncludeMasks = AnswerIsYes("INCLUDE MASKS", "Include mask characters in output file");
  if (Export.Kind == kDelimitedExport) AskExportDelimiter();
  // The answer decides whether a lookup field is exported as its code or its text, and so changes
  // the record length.
  if (Export.HasLookupField) {
    Export.LookupNumbers = AnswerIsYes("INCLUDE LOOKUP", "Use Lookup Table Numbers in output file?");
  }
}

void ConfirmLeave(std::string_view what) {
  // Returns only when the answer is not Y, so callers go on with what they were doing.
  if (ShowMessage(kLeaveMessage, what) == 'Y') LeaveToMain();
}

// Compares capitals only; the file name is put in upper case before its drive is looked at.
bool IsFloppy(char drive) { return drive == 'A' || drive == 'B'; }

// A name without a drive letter counts as being on drive C, so it is handled as a hard disk file.
char DriveOf(std::string_view name) { return name.size() > 1 && name[1] == ':' ? name[0] : 'C'; }

// The files on the disk in the drive (none when it cannot be read).
std::vector<DosDirEntry> DiskFiles(char drive) {
  std::vector<DosDirEntry> found;
  if (FindDosFiles(std::string(1, drive) + ":\\*.*", 0, found) != kDosOk) found.clear();
  return found;
}

void EraseDisk(char drive, const std::vector<DosDirEntry>& files) {
  // Removes the files listed for the root directory. Failures are ignored here; ContinueOnNextDisk
  // lists the disk again to see whether it is empty.
  for (const DosDirEntry& file : files) (void)DeleteDosFile(std::string(1, drive) + ":\\" + file.name);
}

bool DiskReadable(char drive) {
  DiskInfo info;
  // Drives are numbered from 1 for this call, so A gives 1 and B gives 2.
  return GetDiskInfo(UpperAscii(drive) - 'A' + 1, info);
}

std::int64_t RoomOnDisk(char drive) {
  // Holds back two records' length, which leaves space for the closing ^Z. With 10,000 bytes free
  // and records of 100, the room is 9,800.
  return static_cast<std::int64_t>(DiskFreeBytes(drive)) - 2 * std::max(OutputRecordLength(), 1);
}

// A text export to a floppy: the disk offered for erasing, a readable disk
// asked for, and the number of disks the run needs shown. False on F10.
bool PrepareExportFloppy(char drive) {
  const std::string letter(1, drive);
  if (const std::vector<DosDirEntry> files = DiskFiles(drive); !files.empty()) {
    // Any other answer keeps the files, and the export then uses whatever room is left.
    if (ShowMessage(kEraseDiskMessage, letter) == 'Y') EraseDisk(drive, files);
  }
  while (!DiskReadable(drive)) {
    ShowMessage(kInsertDiskMessage, letter);
    // A batch run has nobody to change the disk, so it gives up after the first message.
    if (Messages.MessageAnsweredF10 || RunFlags.BatchRunActive) return false;
  }
  const std::uint64_t length = static_cast<std::uint64_t>(std::max(OutputRecordLength(), 1));
  // At least 1, even when a record is larger than the free space, so the division below cannot be
  // by zero.
  const std::uint64_t per_disk = std::max<std::uint64_t>(DiskFreeBytes(drive) / length, 1);
  // Both ends of the range count. The comparison comes first because the subtraction would wrap
  // round if the end lay below the start.
  const std::uint64_t records =
      Sequence.RangeEnd >= Sequence.RangeStart ? Sequence.RangeEnd - Sequence.RangeStart + 1 : 0;
  // A started disk counts as a whole one: 250 records at 100 to a disk need 3. The figure is an
  // estimate that assumes later disks have as much room as this one.
  const std::uint64_t disks = records / per_disk + (records % per_disk != 0 ? 1 : 0);
  ShowMessage(kDisksNeededMessage, std::to_string(disks));
  return !Messages.MessageAnsweredF10;
}

std::string WithExtension(std::string name, std::string_view extension) {
  const std::size_t slash = name.find_last_of("\\:");
  // The search starts at the last backslash or colon, so a dot in a directory name is left alone:
  // C:\DATA.1\LIST.TXT with .DBF becomes C:\DATA.1\LIST.DBF.
  const std::size_t dot = name.find('.', slash == std::string::npos ? 0 : slash);
  if (dot != std::string::npos) name.erase(dot);
  return name + std::string(extension);
}

// The popup for an existing file; false when the name must be asked again.
bool AskExistingFileAction() {
  if (RunFlags.BatchRunActive) {
    // The script's overwrite setting takes the place of the popup.
    Export.Append = !Batch.OverwriteOutput;
    return true;
  }
  const int choice = ChooseExistingFileAction();
  // Export.Append is left as the caller set it, which is false, so the file will be created anew.
  if (choice == kExistingFileOverwrite) return true;
  if (choice == kExistingFileAppend) {
    Export.Append = true;
    return true;
  }
  return false;
}

// Opens the text output: created, or positioned for appending before a
// closing ^Z so that the appended records are not hidden behind it.
bool OpenTextOutput(const std::string& name) {
  // Drops the offset, held bytes and floppy data of an earlier output. The floppy drive and its
  // room must therefore be set after this call, not before.
  Output = ExportOutput{};
  if (Export.Append && OpenDosFile(name, DosOpenMode::ReadWrite, Output.File) == kDosOk) {
    std::uint64_t size = 0;
    (void)DosFileSize(Output.File, size);
    char last = 0;
    std::size_t got = 0;
    // Looks at the very last byte only. A file of 1001 bytes ending in ^Z is cut to 1000, and the
    // first new record is written at offset 1000.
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
    // Both names are checked before either file is touched, so a refusal leaves the old pair as it
    // was. A batch run replaces them without asking. RunExport does the actual writing.
    if (DosFileExists(name) && !RunFlags.BatchRunActive && ShowMessage(kReplaceMessage, name) != 'Y') return false;
  }
  return true;
}

// --- a batch export ([EXPORT]) -------------------------------------------------------------
constexpr int kFieldVariables = 42;
// Variable numbers count from 1, so the clean-up variables start at 43, right after M42. The
// names, the defaults and this number all follow kFieldVariables and must stay in step.
constexpr int kFirstCleanupVariable = kFieldVariables + 1;
// The default of a field variable, which tells one the script did not set from one it did.
constexpr char kNoFieldValue = '\x7F';

// M1 to M42, then the transfer program's clean-up variables.
const std::string& ExportVariableNames() {
  // Built on the first call and kept until the program ends, so the reference returned stays
  // valid.
  static const std::string names = [] {
    std::string text;
    for (int n = 1; n <= kFieldVariables; ++n) text += "M" + std::to_string(n) + " ";
    return text + std::string(kTransferVariableNames);
  }();
  return names;
}

const std::string& ExportVariableDefaults() {
  static const std::string defaults = [] {
    std::string text;
    // One default for each name and in the same order, since the two lists are matched by
    // position.
    for (int n = 1; n <= kFieldVariables; ++n) text += std::string(1, kNoFieldValue) + " ";
    return text + std::string(kTransferVariableDefaults);
  }();
  return defaults;
}

// The field a batch variable names: a layout field number (input fields
// counted from 1), "~REC", "~ADD", "~UPD" or "~TRN" for the record header
// fields, or the start of a caption (upper case).
DefinitionField* BatchNamedField(std::string name) {
  const std::vector<DefinitionField*> fields = InputFields();
  const auto of_type = [&](FieldType type) -> DefinitionField* {
    for (DefinitionField* field : fields) {
      if (field->FieldType == FieldTypeCode(type)) return field;
    }
    return nullptr;
  };
  // These names are compared exactly, so they must arrive in upper case.
  if (name == "~REC") return of_type(FieldType::RecordNumberField);
  if (name == "~ADD") return of_type(FieldType::AddedDateField);
  if (name == "~UPD") return of_type(FieldType::ChangedDateField);
  if (name == "~TRN") return of_type(FieldType::ChangeCodeField);
  // The limit of four digits keeps std::stoi within range.
  if (!name.empty() && AllDigits(name) && name.size() <= 4) {
    int number = std::stoi(name);
    for (DefinitionField* field : fields) {
      // Record header fields are not counted, so adding them to the layout does not shift the
      // numbers a script uses. This relies on their type codes not being below that of the change
      // code field.
      if (field->FieldType >= FieldTypeCode(FieldType::ChangeCodeField)) continue;
      if (--number == 0) return field;
    }
    // A number that fits no field ends the search; it is not tried as the start of a caption.
    return nullptr;
  }
  for (DefinitionField* field : fields) {
    const std::string caption = UpperCase(FieldCaption(*field));
    // The first match in ring order wins, so "ZIP" finds "Zip Code", and a script needs a longer
    // name when two captions begin alike.
    if (!caption.empty() && caption.starts_with(name)) return field;
  }
  return nullptr;
}

void ChooseField(DefinitionField& field, bool with_blank) {
  // Unlike ToggleField this only adds: a field named twice stays chosen, and one that would make
  // the record too long is passed over without a message.
  if (IsExported(field) || ChosenFieldWouldBeTooLong(field)) return;
  field.SkipMark = 1;
  field.AutoAdvance = with_blank ? 1 : 0;
  ToggleExportField(field);
}

// The fields and options a script gives. False after a script error.
bool TakeBatchExportSettings() {
  Export.IncludeMasks = Batch.MasksParam == 'Y';
  // Stays off for a list without a lookup field, whatever the script says.
  Export.LookupNumbers = Export.HasLookupField && Batch.LookParam == 'Y';
  if (IsDelimitedKind(Export.Kind)) Export.Delimiter = static_cast<std::uint8_t>(Batch.DelimParam);
  Export.FieldNameLine = Batch.HeadParam;
  TakeBatchCleanupOptions(kFirstCleanupVariable);
  std::string sort = Batch.SortParam;
  Trim(sort);
  if (sort != "SCF" && sort != "BMC") {
    // A minus sign in front is allowed and is not part of the number checked.
    const std::string digits = sort.starts_with('-') ? sort.substr(1) : sort;
    // Three digits at most keep the conversion in range. With an index count of 3 the highest
    // number allowed is 5, so "-5" passes and "6" ends the script with an error.
    if (digits.empty() || digits.size() > 3 || !AllDigits(digits) ||
        std::stoi(digits) > ListDirectory.CurrentEntry.IndexCount + 2) {
      BatchError(true, "Illegal Sort # " + sort);
      return false;
    }
  }
  // Fields the script's steps have already chosen take precedence, and M1 to M42 are then not
  // read.
  if (!Export.Fields.empty()) return true;
  if (BatchVariableText(1) == "ALL") {
    SelectAllExportFields();
    return true;
  }
  for (int n = 1; n <= kFieldVariables; ++n) {
    std::string name = BatchVariableText(n);
    if (name.empty() || name[0] == kNoFieldValue) continue;
    // A plus sign at the end asks for a trailing blank and is removed before the name is looked
    // up: "CITY+" is field CITY with a blank after it.
    const bool with_blank = name.back() == '+';
    if (with_blank) name.pop_back();
    // A name that matches no field is skipped and the rest are still taken.
    if (DefinitionField* field = BatchNamedField(name)) ChooseField(*field, with_blank);
  }
  return true;
}

// The batch unit with the export's own variables and, when a script runs,
// its [EXPORT] section found.
void StartBatchExport() {
  BatchProgramSetup setup;
  setup.MergeProgram = true;
  setup.Sections = MergeBatchSections();
  setup.VariableNames = ExportVariableNames();
  setup.VariableDefaults = ExportVariableDefaults();
  // Sets the batch unit up again after MergeExportMain, this time with M1 to M42 in front of the
  // clean-up variables.
  InitBatchUnit(setup);
  // Without an active script the variables keep their defaults and the operator makes the choices.
  if (ListDirectory.DirHeader.ScriptActive == 0) return;
  FindBatchSection("[EXPORT]");
  if (RunFlags.BatchRunActive) SkipSectionLines();
}

// The output name of a batch export: the script's OUTFILE (or the
// numbered BTEXP name).
std::string BatchOutputName() {
  // An empty result makes AskExportFileName go round once more, where it ends the script with an
  // error.
  if (!NextBatchOutputFile()) return {};
  return UpperCase(Batch.OutputFile);
}

}  // namespace

bool AnswerIsYes(std::string_view help, std::string_view text) {
  bool cancelled = false;
  const std::string answer = Prompt(help, text, "N", 1, cancelled);
  // F10 and an empty answer both count as no.
  return !cancelled && !answer.empty() && (answer[0] == 'Y' || answer[0] == 'y');
}

[[noreturn]] void LeaveToMain() {
  // The progress window and the export state are put away before control passes to the other
  // program. This function does not return, and callers rely on that by putting no return after
  // their error messages.
  CloseProgress();
  ResetExportState();
  ClearScreenForNextProgram();
  ChainToProgram("OV-MAIN.EXE");
}

void SelectAllExportFields() {
  for (DefinitionField* field : InputFields()) {
    if (IsExported(*field)) continue;
    // Stops at the first field that does not fit instead of trying shorter ones after it, so the
    // fields added have no gap among them.
    if (ChosenFieldWouldBeTooLong(*field)) break;
    // The mark has to be set before ToggleExportField, which only acts on what it finds there.
    field->SkipMark = 1;
    ToggleExportField(*field);
    DrawExportMark(*field);
  }
}

void PrintExportLayout() {
  OpenPrintJob(ListDirectory.DirHeader.OutputDevice, true);
  const std::vector<std::string> heading = ExportLayoutHeading(ListDirectory.CurrentEntry.Description.Text());
  PrintEngine.TitleLineCount = 0;
  for (const std::string& line : heading) {
    // Heading lines beyond the print engine's limit are dropped. The titles have to be in place
    // before PrintPageHeader is called.
    if (PrintEngine.TitleLineCount < kTitleLineCount) {
      PrintEngine.TitleLines[static_cast<std::size_t>(PrintEngine.TitleLineCount++)] = line;
    }
  }
  PrintPageHeader();
  for (const std::string& line : ExportLayoutLines()) {
    // Cancelling stops the lines, but FinishPrintout still runs so that the job is closed.
    if (PrintEngine.PrintCancelled) break;
    PrintLine(line);
  }
  FinishPrintout();
}

bool AskExportFileName() {
  // In a batch run the clean-up options were already taken from the script.
  if (!RunFlags.BatchRunActive) EditCleanupOptions();
  if (Export.Kind == kWordStarExport) {
    // WordStar output has fixed names next to the list's data file, so no name is asked for. The
    // files themselves are written in RunExport.
    if (!OpenWordStarFiles()) return false;
    Export.FileName = ListPath() + ".MRG";
    return true;
  }
  const std::string default_name = ListPath() + (Export.Kind == kDbaseExport ? ".DBF" : ".ASC");
  for (bool asked = false;; asked = true) {
    // A script names its file once: a name it cannot use ends the script.
    if (asked && RunFlags.BatchRunActive) {
      BatchError(true, "Cannot Export To " + Export.FileName);
      return false;
    }
    bool cancelled = false;
    std::string name = RunFlags.BatchRunActive
                           ? BatchOutputName()
                           : UpperCase(Prompt("OUTPUT FILENAME", "Enter File Name To Receive Output", default_name,
                                              40, cancelled));
    Trim(name);
    Export.FileName = name;
    if (cancelled) {
      // If the operator decides to stay, the name is asked for again.
      ConfirmLeave("Export List");
      continue;
    }
    if (name.empty()) continue;
    // Cleared on each round, because a previous name may have set it before its file failed to
    // open.
    Export.Append = false;
    if (name == "TAPE:") {
      // Tape output needs no file opened here; RunExport starts the tape.
      Export.ToTape = true;
      Export.FileName = name;
      return true;
    }
    const char drive = DriveOf(name);
    if (Export.Kind == kDbaseExport) {
      // Only the text output can go on to a second disk, so a dBASE file is refused on A or B and
      // another name is asked for.
      if (IsFloppy(drive)) {
        ShowMessage(kFloppyDbaseMessage);
        continue;
      }
      name = WithExtension(name, ".DBF");
      // The file is not created here; RunExport does that when it writes the header.
      if (DosFileExists(name) && !RunFlags.BatchRunActive && ShowMessage(kReplaceMessage, name) != 'Y') continue;
      Export.FileName = name;
      return true;
    }
    // A name containing ".VP" selects tab-separated output, except for the delimited kinds, which
    // keep their own delimiter.
    Export.TabSeparated = !IsDelimitedKind(Export.Kind) && name.find(".VP") != std::string::npos;
    const bool floppy = IsFloppy(drive);
    // Giving up on the disk returns to the field selection instead of asking for another name.
    if (floppy && !PrepareExportFloppy(drive)) return false;
    // The overwrite or append question is for other drives only. On a floppy the operator was
    // offered the erasing of the disk instead.
    if (!floppy && DosFileExists(name) && !AskExistingFileAction()) continue;
    if (!OpenTextOutput(name)) {
      ShowMessage(kCreateFailedMessage, name);
      continue;
    }
    Export.FileName = name;
    if (floppy) {
      // Comes after OpenTextOutput, which resets Output. A drive other than 0 is what makes
      // RunExport watch the room on the disk.
      Output.FloppyDrive = drive;
      Output.RoomLeft = RoomOnDisk(drive);
    }
    return true;
  }
}

namespace {

// The disk is full: the file ends with ^Z and goes on under the same name
// on the next disk, once that disk is empty. False when the operator
// stops the run there.
bool ContinueOnNextDisk() {
  const char drive = Output.FloppyDrive;
  const std::string letter(1, drive);
  // The ^Z must be flushed and the file closed before the operator is told to change disks, or the
  // end of this part would be missing.
  WriteOutput(std::string(1, kEndOfFile));
  FlushHeld();
  (void)CloseDosFile(Output.File);
  ShowMessage(kNextDiskMessage, letter);
  if (Messages.MessageAnsweredF10) return false;
  // The disk is listed again after each round, so the operator can erase it or put in another one.
  // An unreadable disk lists no files and ends the loop too; creating the file then decides
  // whether the run goes on.
  for (std::vector<DosDirEntry> files = DiskFiles(drive); !files.empty(); files = DiskFiles(drive)) {
    if (ShowMessage(kEraseDiskMessage, letter) == 'Y') {
      EraseDisk(drive, files);
    } else if (Messages.MessageAnsweredF10 || RunFlags.BatchRunActive) {
      return false;
    }
  }
  Output.RoomLeft = RoomOnDisk(drive);
  // The new file starts empty, so the offset of the old one must not be carried over.
  Output.At = 0;
  return OpenDosFile(Export.FileName, DosOpenMode::Create, Output.File) == kDosOk;
}

}  // namespace

void RunExport() {
  const bool variable = IsDelimitedKind(Export.Kind) || Export.TabSeparated;
  if (Export.Kind == kDbaseExport) {
    const DbfFieldList fields = BuildDbfFieldList();
    Output = ExportOutput{};
    Output.Table.FileName = Export.FileName;
    Output.Table.RecordCount = 0;
    // The last field's offset plus its length, which includes the flag byte at offset 0: a last
    // field at 21 of length 10 gives 31. With no fields only the flag byte is left.
    Output.Table.RecordLength = static_cast<std::uint16_t>(fields.empty() ? 1 : fields.back().Offset + fields.back().Length);
    if (!WriteDbfHeader(Output.Table, fields)) {
      ShowMessage(kCreateFailedMessage, Export.FileName);
      LeaveToMain();
    }
    Output.File = Output.Table.File;
    // Records start right behind the header that was just written.
    Output.At = Output.Table.HeaderLength;
  } else if (Export.Kind == kWordStarExport && !Export.ToTape) {
    // The control file is written complete and the data file it names is opened after it. The
    // other text kinds had their file opened in AskExportFileName.
    if (WriteWholeDosFile(ListPath() + ".WS", WordStarHeader(ListPath() + ".MRG")) != kDosOk ||
        !OpenTextOutput(Export.FileName)) {
      ShowMessage(kCreateFailedMessage, Export.FileName);
      LeaveToMain();
    }
  }
  if (Export.ToTape) StartTapeOutput(kDefaultTapeBlockSize);
  ShowStatusLine(variable ? std::string("Output File Record Length: Variable")
                          : "Output File Record Length: " + fmt::format("{:>5}", OutputRecordLength()));
  // The range includes both ends; the comparison avoids a wrap below zero when the range is empty.
  const std::uint32_t total = Sequence.RangeEnd >= Sequence.RangeStart ? Sequence.RangeEnd - Sequence.RangeStart + 1 : 0;
  OpenProgress("Export File Status", static_cast<long>(total));
  RunFlags.RunCancelled = false;
  // If the sequence cannot begin, no record is written, but the output is still finished and
  // closed below.
  if (BeginSequence()) {
    if (IsDelimitedKind(Export.Kind) &&
        (RunFlags.BatchRunActive ? Export.FieldNameLine : ShowMessage(kFieldNamesMessage) == 'Y')) {
      WriteOutput(FieldNameHeader());
    }
    std::uint32_t position = Sequence.RangeStart;
    while (!Export.Cancelled && position <= Sequence.RangeEnd) {
      bool skip = false;
      if (NextRecordInSequence(position, skip)) break;
      // Moves on before the skip is looked at, so a skipped record cannot be read a second time.
      ++position;
      if (skip) {
        ++Export.Skipped;
      } else {
        std::string record = WriteExportRecord();
        // Pads or cuts the record to the length in the header, since a dBASE reader finds each
        // record by multiplying that length.
        if (Export.Kind == kDbaseExport) record.resize(Output.Table.RecordLength, ' ');
        if (Output.FloppyDrive != 0) {
          const int length = OutputRecordLength();
          // One byte more than the record is required, for the ^Z that closes a full disk. With
          // records of 100, the next disk is asked for once fewer than 101 bytes are left.
          if (Output.RoomLeft < length + 1 && !ContinueOnNextDisk()) {
            Export.Cancelled = true;
            // Leaves only the loop, so the sequence is still ended and the output closed.
            break;
          }
          Output.RoomLeft -= length;
        }
        WriteOutput(record);
        ++Export.Written;
      }
      // Cancelling takes effect at the loop test, after the current record has been counted and
      // shown.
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
    // Writes whatever is below the buffer mark; without it the last records would be missing.
    FlushHeld();
    (void)CloseDosFile(Output.File);
    // The header was written with a count of 0, because skipped records make the real number known
    // only now.
    if (Export.Kind == kDbaseExport) (void)UpdateDbfHeader(Output.Table, Export.Written);
  }
  CloseProgress();
  // A batch run does not stop for a key. A cancelled export shows the message only if it went to
  // tape.
  if (!RunFlags.BatchRunActive && (!Export.Cancelled || Export.ToTape)) {
    ShowStatusLine("File Export Complete - Press Any Key");
    WaitForKey();
  }
  LeaveToMain();
}

void ExportList() {
  Export.Kind = ListDirectory.DirHeader.MergeMode;
  Export.Delimiter = ',';
  StartBatchExport();
  if (!LoadListLayout(Screens.RecordScreen, ListDirectory.CurrentEntry.LayoutNumber)) LeaveToMain();
  // Makes the record number, the dates and the change code selectable like the list's own fields.
  // It has to come before InputFields collects them.
  AddRecordHeaderFields();
  std::vector<DefinitionField*> fields = InputFields();
  for (DefinitionField* field : fields) {
    // Marks in the freshly loaded layout are cleared, so that a field counts as chosen only after
    // this program chose it.
    field->SkipMark = 0;
    field->AutoAdvance = 0;
    if (field->FieldType == FieldTypeCode(FieldType::LookUpField)) Export.HasLookupField = true;
  }
  if (!RunFlags.BatchRunActive) OfferPreviousSort("Export File");
  if (!ListDatabase.ListDataFile.Open &&
      !OpenDataFile(ListDatabase.ListDataFile, ListDirectory.ListDataFileName + ListDirectory.ListDataExtension,
                    static_cast<std::uint32_t>(std::max<int>(ListDirectory.CurrentEntry.RecordLength, 1)))) {
    ShowMessage(kMessage5);
    LeaveToMain();
  }
  Sequence.RangeStart = 1;
  // The range covers the whole sequence; RunExport and the floppy estimate both read it.
  Sequence.RangeEnd = CountRecordsInSequence();
  Windows.HelpTopicName = "EXPORT";
  OpenWindow(Screens.RecordScreen, true);
  DrawExportFields(fields);
  AskOptions();
  // The loop below indexes the fields and divides by their number, so it must not start with an
  // empty list.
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
    if (RunFlags.BatchRunActive) {
      // Script steps give the same numbers as the keys, so both go through one switch.
      choice = NextSectionStep();
    } else {
      ReadFunctionKeyChoice(kExportBar, choice);
      // When this reports a batch request, the key is dropped and the loop starts again, now
      // perhaps taking its steps from the script.
      if (CheckBatchRequest("[EXPORT]")) continue;
    }
    switch (choice) {
      case kChoiceHelp:
        break;
      case kChoiceToggle:
      case kChoiceToggleBlank:
        // A trailing blank means nothing between delimiters, so that key changes nothing for
        // delimited kinds. The cursor moves to the next field either way.
        if (choice == kChoiceToggle || !IsDelimitedKind(Export.Kind)) ToggleField(field, choice == kChoiceToggleBlank);
        current = (current + 1) % fields.size();
        break;
      case kChoiceAll:
        SelectAllExportFields();
        break;
      case kChoiceSequence:
        ChooseSequence();
        // The dialog changes the layout, so the old list of fields must not be used after it.
        fields = InputFields();
        DrawExportFields(fields);
        break;
      case kChoicePrint:
        PrintExportLayout();
        break;
      case kChoiceRun:
        // A script error leaves the switch before any output is opened.
        if (RunFlags.BatchRunActive && !TakeBatchExportSettings()) break;
        if (Export.Fields.empty()) {
          ShowMessage(kNoFieldsMessage);
          break;
        }
        // A sort file already in use makes the question unnecessary. If the operator cancels,
        // SequenceChosen stays false and nothing is run.
        if (!SequenceChosen && !Sequence.UseSortFile) {
          ChooseSequence();
          fields = InputFields();
          if (!SequenceChosen) break;
        }
        // RunExport ends in LeaveToMain and does not come back; only a refused file name returns
        // to the selection.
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
        // Adding the size before taking 1 off keeps the unsigned index from going below zero: with
        // 5 fields, 0 becomes 4.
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
  BatchProgramSetup setup;
  setup.MergeProgram = true;
  setup.Sections = MergeBatchSections();
  setup.VariableNames = kTransferVariableNames;
  setup.VariableDefaults = kTransferVariableDefaults;
  InitBatchUnit(setup);
  InitRecordEntryUnit();
  InitSelection();
  // Export and merge state are cleared before a job is picked, so each starts without leftovers.
  ResetExportState();
  ResetMergeRun();
  DropWaitingKeys();
  // Without a current list there is nothing to work on, so this is tested before any job starts.
  if (ListDirectory.CurrentListNumber <= 0) LeaveToMain();
  if (mode == kMergeInto || mode == kSubList) MergeOrSublist();
  // The range test relies on the export kinds having consecutive numbers from kAsciiExport to
  // kDbaseExport; a new kind must lie between them.
  if (mode >= kAsciiExport && mode <= kDbaseExport) ExportList();
  // A job this program does not know goes back to the main menu, which
  // can name another, rather than ending the suite.
  ShowMessage(kMessage240, std::to_string(mode));
  LeaveToMain();
}

}  // namespace merge
