/*
 * Maps output slots to printer definitions and lets the operator change that mapping. A slot's
 * model and port come from the slot map in ListDirectory.DirHeader, the model's record comes from
 * a table file of fixed-size records, and LoadOutputDevice turns both into
 * PrinterTable.CurrentDevice. The page set-up screen edits that device and SaveOutputDevice writes
 * it back without the values laid over it at load time. Table access shares a single open handle
 * with no nesting count, so a close by a called routine also closes it for the caller, and the
 * window code reopens it before drawing. ConfigurePrinters ties the model, port, serial and page
 * set-up screens together.
 */
#include "common/listdata/printertable.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

#include "common/listdata/recordentry.h"
#include "common/screen/config.h"
#include "common/screen/definitions.h"
#include "common/screen/errorhandler.h"
#include "common/screen/keybar.h"
#include "common/screen/keys.h"
#include "common/screen/menus.h"
#include "common/screen/messages.h"
#include "common/screen/runstate.h"
#include "common/screen/strings.h"
#include "common/screen/video.h"
#include "common/screen/windows.h"
#include "platform/dos.h"

namespace {

using P = PrinterDefinition;

constexpr int kMessageNoPrinterTable = 12;
constexpr int kMessageBadPageSetup = 49;
constexpr int kPortMenuScreen = 32;
constexpr int kSerialScreen = 33;
constexpr int kPageSetupScreen = 34;
constexpr int kPageSetupKeyBar = 30;
constexpr int kPrinterChoicesKeyBar = 36;
constexpr int kOutputChoicesKeyBar = 37;
constexpr int kSerialKeyBar = 38;
constexpr int kModelPickerRows = 21;  // letters A to U
constexpr int kSerialPopupWidth = 8;

// --- record bytes --------------------------------------------------------------

template <std::size_t N>
void GetStringField(ConstBytes b, std::size_t at, StringField<N>& field) {
  // The length byte is capped at the field's capacity, so a damaged record cannot claim more text
  // than it holds: a stored 200 in a four-character field becomes 4.
  field.length = static_cast<std::uint8_t>(std::min<std::size_t>(b[at], N));
  // Copies the characters past the length as well, so reading a record and writing it again keeps
  // those bytes as they were on disk.
  for (std::size_t i = 0; i < N; ++i) field.chars[i] = static_cast<char>(b[at + 1 + i]);
}

// Counterpart of GetStringField: one length byte, then N characters whatever the length says, so
// the fields behind it keep their offsets.
template <std::size_t N>
void PutStringField(Bytes b, std::size_t at, const StringField<N>& field) {
  b[at] = static_cast<std::uint8_t>(std::min<std::size_t>(field.length, N));
  for (std::size_t i = 0; i < N; ++i) b[at + 1 + i] = static_cast<std::uint8_t>(field.chars[i]);
}

// The single-byte fields from GraphicsCharacters (598) to Method11Count2 (609).
constexpr std::size_t kByteFieldsAt = offsetof(P, GraphicsCharacters);
// Derived from the layout as 610 - 598 = 12. A byte field added to the record in this range needs
// its entry in ByteFields too, or the last pointer there is null and the decode loop writes
// through it.
constexpr std::size_t kByteFieldCount = offsetof(P, BarCharacters) - kByteFieldsAt;

// Pointer i belongs to the byte at kByteFieldsAt + i, so the order of this list is the order on
// disk. Decoding and encoding share it and cannot drift apart.
std::array<std::uint8_t*, kByteFieldCount> ByteFields(P& r) {
  return {&r.GraphicsCharacters, &r.MaxLineLength,  &r.BuiltInDevice, &r.FormFeedAfterRow,
          &r.TopMargin,          &r.BottomMargin,   &r.PageLength,    &r.PageWidth,
          &r.ExpandedFourLineLabels, &r.BarcodeMethod, &r.Method11Count1, &r.Method11Count2};
}

// --- the table file ----------------------------------------------------------------

FixedRecordFile table;

std::string_view TableFileName() { return Config.PrinterTableFile.empty() ? kPrinterTableFile : Config.PrinterTableFile; }

// An installation that keeps the table only beside the programs: the
// working copy is made in the current directory, so page set-up changes
// never touch the shipped file.
void CopyShippedTable(std::string_view name) {
  // Looks for the standard table name even when the configuration names another file; the copy is
  // then written under the configured name. Failures stay silent here because OpenPrinterTable
  // tries to open the file next and reports what is still absent.
  const std::string shipped = ShippedHostFile(kPrinterTableFile);
  if (shipped.empty()) return;
  std::string bytes;
  if (ReadWholeHostFile(shipped, bytes) != kDosOk) return;
  (void)WriteWholeDosFile(name, bytes);
}

// --- the loaded device ------------------------------------------------------------
// What LoadOutputDevice read from disk and what it made of it, so that a
// save of the page set-up puts back the bar characters and barcode method
// the band type or BARCHARS.TXT stood in for.
struct LoadedDeviceState {
  // -1 until a device has been loaded. SaveOutputDevice compares it with its own slot before it
  // relies on the two records below.
  int slot = -1;
  // The record before band characters or BARCHARS.TXT are applied; `loaded` is the same record
  // after them.
  PrinterDefinition stored{};
  PrinterDefinition loaded{};
};
LoadedDeviceState loaded_device;

// A device without a record in the table or on disk. Its line length serves as both the maximum
// line length and the page width; the remaining numeric fields, page length and margins included,
// stay zero.
struct BuiltInDevice {
  int slot;
  std::string_view name;
  std::uint8_t line_length;
  std::uint8_t barcode_method;
};
constexpr BuiltInDevice kBuiltInDevices[] = {
    {kSlotTape, "9 Track Tape", 172, 12},         {kSlotJetstream, "Jetstream JETII", 127, 12},
    {kSlotVideojet, "Videojet VIP", 30, 0},       {kSlotDiconix, "Diconix/Admark", 127, 13},
    {kSlotJsiiDisk, "JSII Format Disk", 127, 12}, {kSlotFixedLength, "Fixed Length File", 127, 12},
};

// Compares the four characters regardless of the length, since CopyBandCharacters changes the
// characters and leaves the length byte alone.
bool SameBars(const StringField<4>& a, const StringField<4>& b) { return a.length == b.length && a.chars == b.chars; }

void CopyBandCharacters(PrinterDefinition& device, const StringField<4>& band) {
  // Only the four characters: the length byte stays as the record has it.
  device.BarCharacters.chars = band.chars;
}

// Opens and closes the table itself. A caller that had it open finds it closed afterwards and must
// open it again before reading more records.
PrinterDefinition ReadModelRecord(int model) {
  PrinterDefinition record = ZeroPrinterDefinition();
  // With no table to read, the device is an all-zero record; OpenPrinterTable has already shown
  // its message.
  if (!OpenPrinterTable()) return record;
  // A slot map naming a model the table does not hold prints as the default
  // printer, as a cleared slot does.
  if (!ReadPrinterRecord(model, record)) (void)ReadPrinterRecord(0, record);
  (void)ClosePrinterTable();
  return record;
}

// Margins, control strings and bar characters stay zero or empty, so a disk file without a saved
// set-up gets plain 66-line pages, 172 columns wide.
PrinterDefinition DiskFileDefaults() {
  PrinterDefinition record = ZeroPrinterDefinition();
  record.MaxLineLength = 255;
  record.PageWidth = 172;
  record.PageLength = 66;
  record.BarcodeMethod = kNoBarcodeMethod;
  return record;
}

PrinterDefinition ReadDiskDeviceRecord() {
  std::string bytes;
  // A file shorter than one record counts as unreadable, because decoding it would run past its
  // end. Bytes beyond the first record are ignored.
  if (ReadWholeDosFile(kDiskDeviceFile, bytes) != kDosOk || bytes.size() < kPrinterDefinitionSize) {
    return DiskFileDefaults();
  }
  PrinterDefinition record;
  DecodePrinterDefinition(ConstBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), kPrinterDefinitionSize),
                          record);
  return record;
}

void ApplyBarCharactersFile(PrinterDefinition& device) {
  std::string text;
  if (ReadWholeDosFile(kBarCharactersFile, text) != kDosOk) return;
  // Takes the first line, or the whole text when it has no line end; at most four characters of it
  // are used, so "ABCDEF" gives "ABCD".
  const std::string line = text.substr(0, text.find_first_of("\r\n"));
  device.BarCharacters.Set(std::string_view(line).substr(0, 4));
  // Set whenever the file could be read, even if its first line is empty.
  device.BarcodeMethod = kBarPairLineMethod;
}

// --- the set-up screens' questions --------------------------------------------------

constexpr int kDigitsClass = 4;  // blank, "-" and digits
constexpr int kYesNoClass = 7;   // N X Y n x y

// A Y/N question of one character; the current flag is the default and
// stays when the question is left with F10.
bool AskYesNo(std::string_view prompt, bool current) {
  std::uint8_t ending = 0;
  const std::string answer = PromptLine("PRINTERS", prompt, current ? "Y" : "N", 1, kYesNoClass, ending);
  // Tested before the answer, so F10 keeps the flag whatever was typed. Otherwise an empty answer
  // counts as no, and so does the X that the character class lets through.
  if (ending == kKeyF10) return current;
  return !answer.empty() && std::toupper(static_cast<unsigned char>(answer[0])) == 'Y';
}

// The screen position of item n of an open screen.
void ItemPosition(const DefinitionHeader& screen, int n, int& column, int& row) {
  const DefinitionField* node = ScreenFieldAt(screen, n);
  // Window and field positions both count from 1, hence the minus 1: a window at column 10 with a
  // field at column 3 gives 12. An item the screen does not have falls back to column 1 and row n
  // of the window.
  column = screen.Left - 1 + (node ? node->Column : 1);
  row = screen.Top - 1 + (node ? node->Row : n);
}

// A field's number (the editor right-justifies digits with blanks); -1
// for an empty field or anything but digits.
int NumberOf(std::string text) {
  Trim(text);
  // Four digits limit the result to 9999, well within an int. Whether the number suits its field
  // is checked later by PageSetupIsValid, which also rejects the -1.
  if (text.empty() || text.size() > 4) return -1;
  int value = 0;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

// --- the output choices window ------------------------------------------------------
DefinitionHeader choices_window;
// Which of the two lists the open window shows. ShowOutputChoices sets it, and row positions and
// line counts depend on it, so it must match the window on the screen.
bool choices_all_outputs = false;

constexpr std::string_view kChoicesHeading = " Printers Activated          Port";
constexpr std::array<std::string_view, 7> kFixedChoiceTexts = {
    " Disk file                 DISK ",     " 9 Track Tape              TAPE", " Jetstream JETII           TAPE",
    " Videojet VIP              TAPE",      " Diconix/Admark            TAPE", " JSII Format Disk File     DISK",
    " Fixed Length File    DISK/TAPE",
};

// Tells from the running program's path whether the fixed-length file output is offered. The path
// is upper-cased first, so the match ignores case.
bool InLabelFormatProgram() {
  std::string name = ProgramHostPath();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name.find("LBDEF") != std::string::npos;
}

// Last slot listed: 5 in the printer list; 10 in the output list, or 11 in the label format
// program.
int ChoiceCount(bool all_outputs) {
  if (!all_outputs) return kSlotDiskFile;
  return InLabelFormatProgram() ? kSlotFixedLength : kSlotJsiiDisk;
}

// Row of slot n in the choices window (the printer list has its heading first).
int ChoiceRow(int slot) { return choices_all_outputs ? slot : slot + 1; }

// Reopens the table on each drawing, because choosing a model and loading or saving a device close
// it while the window stays up. Without that the printer names would come out blank.
void DrawChoiceLines(int highlighted) {
  if (!choices_all_outputs) WriteInTextWindow(1, 1, kChoicesHeading);
  (void)OpenPrinterTable();
  const int width = choices_window.Right - choices_window.Left + 1;
  for (int slot = 1; slot <= ChoiceCount(choices_all_outputs); ++slot) {
    std::string line = OutputChoiceLine(slot, ListDirectory.DirHeader);
    // Padding to the window width lets the highlight cover the full row and wipes what a longer
    // earlier line left there.
    line.resize(static_cast<std::size_t>(width), ' ');
    const bool lit = slot == highlighted;
    WriteOnPage(choices_window.Left, choices_window.Top + ChoiceRow(slot) - 1, lit ? 0 : choices_window.TextColor,
                lit ? 7 : choices_window.TextBackground, line);
  }
}

}  // namespace

// --- records ---------------------------------------------------------------------------

void DecodePrinterDefinition(ConstBytes b, PrinterDefinition& r) {
  GetStringField(b, offsetof(P, Name), r.Name);
  for (int i = 0; i < kControlStrings; ++i) {
    // A control string takes a length byte and ten characters, so string i starts 11 * i bytes
    // into the table; string 2 is at 22.
    GetStringField(b, offsetof(P, ControlCodeTable) + static_cast<std::size_t>(i) * sizeof(StringField<10>),
                   r.ControlCodeTable[static_cast<std::size_t>(i)]);
  }
  auto bytes = ByteFields(r);
  for (std::size_t i = 0; i < kByteFieldCount; ++i) *bytes[i] = GetU8(b, kByteFieldsAt + i);
  GetStringField(b, offsetof(P, BarCharacters), r.BarCharacters);
  GetStringField(b, offsetof(P, BarCharactersBand1), r.BarCharactersBand1);
  GetStringField(b, offsetof(P, BarCharactersBand2), r.BarCharactersBand2);
  std::copy_n(b.begin() + offsetof(P, Reserved625), r.Reserved625.size(), r.Reserved625.begin());
}

void EncodePrinterDefinition(const PrinterDefinition& record, Bytes b) {
  // Works on a copy because ByteFields hands out writable pointers and the caller's record is
  // const.
  PrinterDefinition r = record;
  PutStringField(b, offsetof(P, Name), r.Name);
  for (int i = 0; i < kControlStrings; ++i) {
    PutStringField(b, offsetof(P, ControlCodeTable) + static_cast<std::size_t>(i) * sizeof(StringField<10>),
                   r.ControlCodeTable[static_cast<std::size_t>(i)]);
  }
  auto bytes = ByteFields(r);
  for (std::size_t i = 0; i < kByteFieldCount; ++i) PutU8(b, kByteFieldsAt + i, *bytes[i]);
  PutStringField(b, offsetof(P, BarCharacters), r.BarCharacters);
  PutStringField(b, offsetof(P, BarCharactersBand1), r.BarCharactersBand1);
  PutStringField(b, offsetof(P, BarCharactersBand2), r.BarCharactersBand2);
  std::copy(r.Reserved625.begin(), r.Reserved625.end(), b.begin() + offsetof(P, Reserved625));
}

PrinterDefinition ZeroPrinterDefinition() {
  // Decoding a zeroed buffer gives the same result as reading a blank record from disk: numbers
  // zero, strings empty.
  PrinterDefinitionBytes zeros{};
  PrinterDefinition record;
  DecodePrinterDefinition(zeros, record);
  return record;
}

std::string ControlString(const PrinterDefinition& record, char letter, bool on) {
  // Upper and lower case are the same letter. The "on" strings come first and the "off" strings
  // follow kControlLetters entries later: 'B' on reads entry 1, 'B' off reads entry 1 +
  // kControlLetters. Anything but a letter gives an empty string.
  const int index = std::tolower(static_cast<unsigned char>(letter)) - 'a';
  if (index < 0 || index >= kControlLetters) return {};
  return record.ControlCodeTable[static_cast<std::size_t>(index + (on ? 0 : kControlLetters))].Text();
}

// Resets the two flags without closing a handle or a window, so it belongs before the first use of
// the table.
void InitDeviceSelection() {
  PrinterTable.PrinterTableOpen = false;
  PrinterTable.OutputChoicesOpen = false;
}

// --- the table --------------------------------------------------------------------------

bool OpenPrinterTable() {
  // Opening twice is harmless, but the opens are not counted: the next ClosePrinterTable closes
  // the file for everyone.
  if (PrinterTable.PrinterTableOpen) return true;
  const std::string_view name = TableFileName();
  if (!DosFileExists(name)) CopyShippedTable(name);
  DosFile file;
  int err = OpenDosFile(name, DosOpenMode::ReadWrite, file);
  // A table on a protected disk or marked read-only can still be read for listing and printing.
  if (err == kDosAccessDenied || err == kDosWriteProtected) err = OpenDosFile(name, DosOpenMode::Read, file);
  std::uint64_t size = 0;
  if (err == kDosOk) err = DosFileSize(file, size);
  if (err != kDosOk) {
    (void)CloseDosFile(file);
    ShowMessage(kMessageNoPrinterTable);
    return false;
  }
  table.file = file;
  table.record_size = kPrinterDefinitionSize;
  // The division drops an incomplete record at the end: 1,436 bytes at 668 each give 2 records,
  // and the last 100 bytes are not reachable.
  table.count = static_cast<int>(size / kPrinterDefinitionSize);
  PrinterTable.PrinterTableOpen = true;
  return true;
}

int ClosePrinterTable() {
  if (!PrinterTable.PrinterTableOpen) return kDosOk;
  // Cleared before the close, so the table counts as closed even if DOS reports an error, which
  // the caller gets as the result.
  PrinterTable.PrinterTableOpen = false;
  const int err = CloseDosFile(table.file);
  table = FixedRecordFile{};
  return err;
}

int PrinterTableCount() { return PrinterTable.PrinterTableOpen ? table.count : 0; }

bool ReadPrinterRecord(int n, PrinterDefinition& record) {
  PrinterDefinitionBytes bytes{};
  // A closed table or a number outside it gives false and leaves `record` untouched, which lets
  // callers try record 0 instead. A record that should be there but cannot be read goes to
  // RunError.
  if (!PrinterTable.PrinterTableOpen || n < 0 || n >= table.count) return false;
  if (!ReadFixedRecord(table, n, bytes)) RunError(kRunErrorDiskRead);
  DecodePrinterDefinition(bytes, record);
  return true;
}

// Does not compare n with the record count; the caller keeps it in range, as SaveOutputDevice
// does.
int WritePrinterRecord(int n, const PrinterDefinition& record) {
  if (!PrinterTable.PrinterTableOpen) return kDosInvalidHandle;
  PrinterDefinitionBytes bytes{};
  EncodePrinterDefinition(record, bytes);
  return WriteFixedRecord(table, n, bytes);
}

SlotPrinter SlotPrinterOf(const DirectoryHeader& header, int slot) {
  // Slots without a map entry get a default entry; that is how slot 0 comes to use record 0.
  if (slot < kSlotFirstPrinter || slot > kSlotLastPrinter) return {};
  // Two bytes per slot, the model and then the port: slot 3 uses bytes 4 and 5.
  const std::size_t at = static_cast<std::size_t>(slot - 1) * 2;
  return {header.PrinterSlotMap[at], header.PrinterSlotMap[at + 1]};
}

// --- loading and saving a slot's device ---------------------------------------------------

// 1. CurrentDevice starts as 668 zero bytes.
// 2. Slots 0-4: the model record of the table (record 0 for slot 0); band
//    type 1 or 2 lays the band's four bar characters over BarCharacters.
// 3. Slot 5: QVDISK.PRN, or the disk defaults when it cannot be read.
// 4. Slots 6-11: the built-in record.
// 5. Slots 5, 6, 9 and 11: BARCHARS.TXT, when there, gives the bar
//    characters and method 9.
void LoadOutputDevice(int slot) {
  PrinterTable.CurrentDevice = ZeroPrinterDefinition();
  std::string name;
  if (slot >= kSlotDefaultPrinter && slot <= kSlotLastPrinter) {
    PrinterTable.CurrentDevice = ReadModelRecord(SlotPrinterOf(ListDirectory.DirHeader, slot).model);
    // Kept before the band characters are laid over it, so that a later save can put the record's
    // own characters back.
    loaded_device.stored = PrinterTable.CurrentDevice;
    if (ListDirectory.DirHeader.BandType == 1)
      CopyBandCharacters(PrinterTable.CurrentDevice, PrinterTable.CurrentDevice.BarCharactersBand1);
    if (ListDirectory.DirHeader.BandType == 2)
      CopyBandCharacters(PrinterTable.CurrentDevice, PrinterTable.CurrentDevice.BarCharactersBand2);
    name = PrinterTable.CurrentDevice.Name.Text();
  } else if (slot == kSlotDiskFile) {
    PrinterTable.CurrentDevice = ReadDiskDeviceRecord();
    loaded_device.stored = PrinterTable.CurrentDevice;
    name = "Disk File";
  } else {
    // A slot that matches no entry keeps the zero record and an empty name.
    for (const BuiltInDevice& device : kBuiltInDevices) {
      if (device.slot != slot) continue;
      PrinterTable.CurrentDevice.BuiltInDevice = 1;
      PrinterTable.CurrentDevice.MaxLineLength = device.line_length;
      PrinterTable.CurrentDevice.PageWidth = device.line_length;
      PrinterTable.CurrentDevice.BarcodeMethod = device.barcode_method;
      name = device.name;
    }
    loaded_device.stored = PrinterTable.CurrentDevice;
  }
  if (slot == kSlotDiskFile || slot == kSlotTape || slot == kSlotDiconix || slot == kSlotFixedLength) {
    ApplyBarCharactersFile(PrinterTable.CurrentDevice);
  }
  PrinterTable.CurrentDeviceName = name.substr(0, 25);
  loaded_device.slot = slot;
  // Taken last, after the overlays, so that SaveOutputDevice can tell an overlaid value from one
  // changed since.
  loaded_device.loaded = PrinterTable.CurrentDevice;
}

void SaveOutputDevice(int slot) {
  PrinterDefinition record = PrinterTable.CurrentDevice;
  // Undoes the overlays. A value still equal to what loading produced was not edited, so the
  // stored one goes back: if the disk record has method 3 and BARCHARS.TXT made it 9, a 9 at this
  // point is saved as 3. An edited value is kept. After loading another slot the comparison would
  // mean nothing, so it is skipped.
  if (loaded_device.slot == slot) {
    if (SameBars(record.BarCharacters, loaded_device.loaded.BarCharacters)) {
      record.BarCharacters = loaded_device.stored.BarCharacters;
    }
    if (record.BarcodeMethod == loaded_device.loaded.BarcodeMethod) {
      record.BarcodeMethod = loaded_device.stored.BarcodeMethod;
    }
  }
  if (slot == kSlotDiskFile) {
    PrinterDefinitionBytes bytes{};
    EncodePrinterDefinition(record, bytes);
    // A disk set-up that cannot be written only keeps its defaults.
    (void)WriteWholeDosFile(kDiskDeviceFile, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return;
  }
  // The built-in devices have no record to write to; a changed page set-up for them lasts until
  // the next load.
  if (slot < kSlotDefaultPrinter || slot > kSlotLastPrinter) return;
  if (!OpenPrinterTable()) return;
  // A model the table does not hold was loaded as record 0 (see
  // ReadModelRecord): its set-up goes back there, never past the table's end.
  int model = SlotPrinterOf(ListDirectory.DirHeader, slot).model;
  // Needs the open table, since PrinterTableCount gives 0 for a closed one.
  if (model >= PrinterTableCount()) model = 0;
  // The set-up is stored with the model, not the slot, so slots mapped to the same model share it.
  if (WritePrinterRecord(model, record) != kDosOk) RunError(kRunErrorDiskWrite);
  (void)ClosePrinterTable();
}

// --- serial set-up byte --------------------------------------------------------------------

SerialSetupRows DecodeSerialSetupRows(std::uint8_t setup) {
  // Splits the BIOS serial byte: baud in bits 7-5, parity in 4-3, stop in 2, data in 1-0. E3h
  // gives baud row 7, parity 0, stop 0 and data 1, shown as 9600, None, 1 and Eight.
  SerialSetupRows rows;
  // Codes 2 to 7 are the BIOS rates 300 to 9600. Codes 0 and 1, which mean 110 and 150 baud to the
  // BIOS, stand for 19,200 and 38,400 here, so the popup lists those two first.
  rows.baud = setup >> 5;
  // Parity bits 10 are "none" to the BIOS, as 00 are.
  constexpr std::array<int, 4> kParityRow = {0, 1, 0, 2};
  rows.parity = kParityRow[(setup >> 3) & 3];
  rows.stop = (setup >> 2) & 1;
  // The BIOS codes 2 and 3 mean seven and eight data bits. The codes below 2 have no row and show
  // as Seven, and saving the screen then stores them as 2.
  rows.data = std::max(0, (setup & 3) - 2);
  return rows;
}

// Inverse of DecodeSerialSetupRows, with each row clamped so it cannot spill into its neighbour's
// bits. Baud 7, parity 2, stop 0 and data 1 give E0h + 18h + 0 + 3 = FBh.
std::uint8_t EncodeSerialSetupRows(const SerialSetupRows& rows) {
  constexpr std::array<int, 3> kParityBits = {0, 1, 3};
  const int parity = kParityBits[static_cast<std::size_t>(std::clamp(rows.parity, 0, 2))];
  return static_cast<std::uint8_t>((std::clamp(rows.baud, 0, 7) << 5) | (parity << 3) |
                                   (std::clamp(rows.stop, 0, 1) << 2) | (std::clamp(rows.data, 0, 1) + 2));
}

namespace {
// Row titles and items of the serial popups, 8 characters each.
constexpr std::array<std::string_view, 4> kSerialPopups = {
    "Baud    19,200  38,400  300     600     1200    2400    4800    9600    ",
    "Parity  None    Odd     Even    ",
    "Data    Seven   Eight   ",
    "Stop    1       2       ",
};
}  // namespace

std::string_view SerialRowText(int row, int value) {
  if (row < 0 || row >= static_cast<int>(kSerialPopups.size())) return {};
  // Item 0 of a popup text is its title, so value 2 of the baud row is item 3, "300". Rows count
  // in popup order: baud, parity, data, stop.
  std::string_view item = PopupItem(kSerialPopups[static_cast<std::size_t>(row)], kSerialPopupWidth, value + 1);
  while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
  return item;
}

// The byte check catches the -1 that NumberOf gives for an empty field and makes the later casts
// to one byte lossless. Length must exceed the two margins so that at least one body line is left:
// 7 with margins of 3 and 3 passes, 6 does not.
bool PageSetupIsValid(const PageSetupValues& v) {
  const auto is_byte = [](int value) { return value >= 0 && value <= 255; };
  if (!is_byte(v.page_length) || !is_byte(v.page_width) || !is_byte(v.top_margin) || !is_byte(v.bottom_margin)) {
    return false;
  }
  return v.page_width >= 20 && v.page_width <= 210 && v.page_length > v.top_margin + v.bottom_margin;
}

// --- the screens -----------------------------------------------------------------------------

std::string OutputChoiceLine(int slot, const DirectoryHeader& header) {
  if (slot >= kSlotDiskFile && slot <= kSlotFixedLength) {
    return fmt::format("{:2}{}", slot, kFixedChoiceTexts[static_cast<std::size_t>(slot - kSlotDiskFile)]);
  }
  const SlotPrinter printer = SlotPrinterOf(header, slot);
  PrinterDefinition record = ZeroPrinterDefinition();
  // Needs the open table; with it closed both reads fail and the line shows a blank name.
  if (!ReadPrinterRecord(printer.model, record)) (void)ReadPrinterRecord(0, record);
  const std::string_view port = printer.port < static_cast<int>(PortName.size())
                                    ? PortName[static_cast<std::size_t>(printer.port)]
                                    : std::string_view("?");
  return fmt::format("{:2} {:<25} {}", slot, record.Name.Text(), port);
}

void ShowOutputChoices(bool all_outputs) {
  // There is one window record for both lists, so an open list has to be closed before the window
  // is defined again.
  if (PrinterTable.OutputChoicesOpen) CloseOutputChoices();
  (void)OpenPrinterTable();
  choices_all_outputs = all_outputs;
  // Ten rows for slots 1-10, or a heading and five slots for the printer list.
  int rows = all_outputs ? kSlotJsiiDisk : kSlotDiskFile + 1;
  if (InLabelFormatProgram()) ++rows;
  constexpr int kLeft = 44;
  constexpr int kRight = 77;
  constexpr int kTop = 3;
  DefineWindow(choices_window, all_outputs ? "Output Choices" : "Printer Choices", kLeft, kRight, kTop,
               kTop + rows - 1, 3, 14, 5, 15, 1, true, all_outputs ? "OUTPUT" : "PRINTERS");
  OpenWindow(choices_window, true);
  PrinterTable.OutputChoicesOpen = true;
  // Slot 0 is not in the list, so no line is highlighted yet.
  DrawChoiceLines(0);
}

// Also closes the table, whether or not the window was open.
void CloseOutputChoices() {
  if (PrinterTable.OutputChoicesOpen) CloseWindow(choices_window);
  PrinterTable.OutputChoicesOpen = false;
  (void)ClosePrinterTable();
}

// Returns slot 1-5, or 0 when left with F10. The saved output device is offered as the default if
// it lies in that range.
int AskPrinterSlot() {
  ShowOutputChoices(false);
  int slot = 0;
  for (;;) {
    std::uint8_t ending = 0;
    const std::string answer =
        PromptLine("PRINTERS", "Select printer for output (1-5)",
                   ListDirectory.DirHeader.OutputDevice >= 1 && ListDirectory.DirHeader.OutputDevice <= kSlotDiskFile
                       ? std::to_string(ListDirectory.DirHeader.OutputDevice)
                       : std::string(),
                   1,
                   kDigitsClass, ending);
    if (ending == kKeyF10) {
      slot = 0;
      break;
    }
    slot = NumberOf(answer);
    if (slot >= 1 && slot <= kSlotDiskFile) break;
    // An unattended run has nobody to correct the answer, so an unusable one ends the question
    // instead of repeating it.
    if (RunFlags.BatchRunActive) {
      slot = 0;
      break;
    }
  }
  CloseOutputChoices();
  return slot;
}

// Returns the record number plus 1, so that 0 can mean nothing was chosen. The table is closed on
// return.
int ChoosePrinterModel() {
  if (!OpenPrinterTable()) return 0;
  const int count = PrinterTableCount();
  // An empty table has to leave here: the clamp in the loop below needs an upper bound of at least
  // 0.
  if (count == 0 || RunFlags.BatchRunActive) {
    const int chosen = RunFlags.BatchRunActive ? NextBatchChoice(count) : 0;
    (void)ClosePrinterTable();
    return chosen;
  }
  std::vector<std::string> names;
  // Reads the names once up front, so moving through the list needs no disk access.
  for (int n = 0; n < count; ++n) {
    PrinterDefinition record;
    names.push_back(ReadPrinterRecord(n, record) ? record.Name.Text() : std::string());
  }
  DefinitionHeader window;
  DefineWindow(window, "Printers", 24, 53, 2, 2 + kModelPickerRows - 1, 3, 14, 5, 15, 1, true, "PRINTERS");
  OpenWindow(window, true);
  int top = 0;
  int bar = 0;
  int chosen = 0;
  for (bool done = false; !done;) {
    // Keys may move the bar one step past either end; it is pulled back here, and the list scrolls
    // just far enough to show it. With 21 rows, moving to record 21 sets top to 21 - 21 + 1 = 1.
    bar = std::clamp(bar, 0, count - 1);
    if (bar < top) top = bar;
    if (bar >= top + kModelPickerRows) top = bar - kModelPickerRows + 1;
    for (int r = 0; r < kModelPickerRows; ++r) {
      const int n = top + r;
      // Letters belong to the window rows, not the records: after scrolling by one, A stands for
      // record 1.
      std::string line = n < count ? fmt::format("{} {:<25}", static_cast<char>('A' + r), names[static_cast<std::size_t>(n)])
                                   : std::string();
      line.resize(30, ' ');
      const bool lit = n == bar;
      WriteOnPage(window.Left, window.Top + r, lit ? 0 : 15, lit ? 7 : 1, line);
    }
    // Arrows on the frame corners: more records above, more below.
    WriteOnPage(window.Right + 1, window.Top - 1, 14, 5, top > 0 ? "\x18" : "\xBB");
    // With nothing further below, the frame's corner character is drawn again, which removes an
    // arrow left by an earlier pass.
    WriteOnPage(window.Right + 1, window.Bottom + 1, 14, 5, top + kModelPickerRows < count ? "\x19" : "\xBC");
    WaitForKey();
    const KeyEventRecord key = Keyboard.KeyEvent;
    if (!key.Extended) {
      const int r = std::toupper(key.code) - 'A';
      // A letter takes its record at once without Return; a letter on an empty row is ignored.
      if (r >= 0 && r < kModelPickerRows && top + r < count) {
        chosen = top + r + 1;
        done = true;
      }
      continue;
    }
    switch (key.code) {
      case kKeyUp: --bar; break;
      case kKeyDown: ++bar; break;
      case kKeyHome: bar = 0; break;
      case kKeyEnd:
        bar = count - 1;
        top = std::max(0, count - kModelPickerRows);
        break;
      case kKeyReturn:
      case kKeyF2:
        chosen = bar + 1;
        done = true;
        break;
      case kKeyF1: ShowContextHelp(); break;
      case kKeyF10: done = true; break;
      default: break;
    }
  }
  CloseWindow(window);
  (void)ClosePrinterTable();
  return chosen;
}

void EditSerialParameters(int slot) {
  // Refers straight into the directory header: slot 0 is the general COM port setting, slots 1-4
  // have their own byte. The edits go to `rows`, so leaving with F10 changes nothing.
  std::uint8_t& setting =
      slot == 0 ? ListDirectory.DirHeader.ComPortParameters
                : ListDirectory.DirHeader.ComParameters[static_cast<std::size_t>(std::clamp(slot, 1, 4) - 1)];
  SerialSetupRows rows = DecodeSerialSetupRows(setting);
  if (RunFlags.BatchRunActive) return;
  DefinitionHeader screen;
  (void)OpenScreenWindow(screen, -kSerialScreen);
  int current = 0;
  int choice = 3;
  for (bool done = false; !done;) {
    // Rebuilt on each pass because a popup may have changed `rows`. The order must match
    // kSerialPopups and the `targets` list below.
    const std::array<int, 4> values = {rows.baud, rows.parity, rows.data, rows.stop};
    for (int row = 0; row < 4; ++row) {
      int column = 0;
      int line = 0;
      ItemPosition(screen, 2 * row + 2, column, line);
      std::string text(SerialRowText(row, values[static_cast<std::size_t>(row)]));
      // Six characters hold the longest value, "19,200", and blank out a longer one shown before.
      text.resize(6, ' ');
      WriteOnPage(column, line, row == current ? 0 : 15, row == current ? 7 : 1, text);
    }
    ReadFunctionKeyChoice(kSerialKeyBar, choice);
    switch (choice) {
      case 1:
        ShowContextHelp();
        break;
      case 3: {
        const int picked = ChooseFromPopup(kSerialPopups[static_cast<std::size_t>(current)], kSerialPopupWidth,
                                           values[static_cast<std::size_t>(current)] + 1);
        // A popup left without a choice keeps the old value.
        if (picked > 0) {
          int* targets[] = {&rows.baud, &rows.parity, &rows.data, &rows.stop};
          *targets[current] = picked - 1;
        }
        break;
      }
      case 11: current = 0; break;
      case 12: current = (current + 1) % 4; break;
      // Adding 3 modulo 4 steps back without going negative: from row 0 to row 3.
      case 13: current = (current + 3) % 4; break;
      case 14: current = 3; break;
      case 2:
        // Puts the new byte into the header and writes the header out at once.
        setting = EncodeSerialSetupRows(rows);
        WriteDirectoryHeader();
        done = true;
        break;
      case 10:
        done = true;
        break;
      default:
        break;
    }
  }
  CloseWindow(screen);
  FreeScreenFields(screen, 0);
}

void EditDevicePageSetup(int slot) {
  // Replaces CurrentDevice with this slot's device, in a batch run as well, and for a printer slot
  // leaves the table closed.
  LoadOutputDevice(slot);
  if (RunFlags.BatchRunActive) return;
  DefinitionHeader screen;
  (void)OpenScreenWindow(screen, -kPageSetupScreen);
  WriteCenteredLine(1, PrinterTable.CurrentDeviceName);
  ShowFunctionKeyBar(kPageSetupKeyBar);
  // Fields 2, 4, 6 and 8: page length, page width, top and bottom margin.
  const std::array<int, 4> values = {PrinterTable.CurrentDevice.PageLength, PrinterTable.CurrentDevice.PageWidth,
                                     PrinterTable.CurrentDevice.TopMargin, PrinterTable.CurrentDevice.BottomMargin};
  for (int i = 0; i < 4; ++i) {
    SetScreenFieldText(screen, 2 * i + 2, std::to_string(values[static_cast<std::size_t>(i)]), 0, false);
    if (const DefinitionField* field = ScreenFieldAt(screen, 2 * i + 2)) DrawRecordField(*field);
  }
  // F2 is the key that saves; another ending leaves the record alone. After a rejected set-up the
  // loop edits the same fields again, so the operator can correct what was typed.
  while (EditScreenFields(screen, ScreenFieldAt(screen, 2)) == kKeyF2) {
    const PageSetupValues typed{NumberOf(ScreenFieldText(screen, 2)), NumberOf(ScreenFieldText(screen, 4)),
                                NumberOf(ScreenFieldText(screen, 6)), NumberOf(ScreenFieldText(screen, 8))};
    if (!PageSetupIsValid(typed)) {
      ShowMessage(kMessageBadPageSetup);
      continue;
    }
    PrinterTable.CurrentDevice.PageLength = static_cast<std::uint8_t>(typed.page_length);
    PrinterTable.CurrentDevice.PageWidth = static_cast<std::uint8_t>(typed.page_width);
    PrinterTable.CurrentDevice.TopMargin = static_cast<std::uint8_t>(typed.top_margin);
    PrinterTable.CurrentDevice.BottomMargin = static_cast<std::uint8_t>(typed.bottom_margin);
    SaveOutputDevice(slot);
    break;
  }
  CloseWindow(screen);
  FreeScreenFields(screen, 0);
}

// Mode 0 makes the chosen printer the current output; other modes list the remaining outputs too
// and just return the slot. The bar moves over printer slots 1-4 in both. 0 means left with F10 or
// no table.
int ConfigurePrinters(int mode) {
  if (!OpenPrinterTable()) return 0;
  ShowOutputChoices(mode != 0);
  const int bar = mode == 0 ? kPrinterChoicesKeyBar : kOutputChoicesKeyBar;
  int slot = kSlotFirstPrinter;
  int choice = 2;
  int result = 0;
  for (bool done = false; !done;) {
    DrawChoiceLines(slot);
    ReadFunctionKeyChoice(bar, choice);
    const std::size_t pair = static_cast<std::size_t>(slot - 1) * 2;
    switch (choice) {
      case 1:
        ShowContextHelp();
        break;
      case 3: {
        const int model = ChoosePrinterModel();
        if (model == 0) break;
        // The picker's result is the record number plus 1, hence the + 1 in this test and the one
        // for the band printer.
        if (model == kModelGenicom3000 + 1) {
          // These two flags and the band type sit in the directory header, not with the slot, so
          // an answer applies to every printer slot.
          ListDirectory.DirHeader.Series3000Printer =
              AskYesNo("Is It a 3000 Series Printer", ListDirectory.DirHeader.Series3000Printer != 0);
          ListDirectory.DirHeader.PostnetFirmware =
              AskYesNo("Postnet Firmware Installed In Printer", ListDirectory.DirHeader.PostnetFirmware != 0);
        }
        if (model == kModelBandPrinter + 1) {
          const int band = ChooseFromPopup(PopupText("Band Type", 13, {"48 Character", "52 Character", "96 Character"}),
                                           13, ListDirectory.DirHeader.BandType + 1);
          // Popup items count from 1 and band types from 0; a result below 1 becomes type 0, 48
          // characters.
          ListDirectory.DirHeader.BandType = static_cast<std::uint8_t>(std::max(0, band - 1));
        }
        // A port menu result below 1 counts as the first item, port code 0.
        const int port = std::max(1, ChooseFromScreenMenu(kPortMenuScreen));
        if (port == kPortCodeCom1 + 1 || port == kPortCodeCom2 + 1) EditSerialParameters(slot);
        // The map must hold the new model before EditDevicePageSetup runs, since loading looks the
        // model up there; otherwise the old model's page set-up would be edited. These entries
        // change in memory; the header is written by choice 2 in mode 0 or by saving the serial
        // screen.
        ListDirectory.DirHeader.PrinterSlotMap[pair] = static_cast<std::uint8_t>(model - 1);
        ListDirectory.DirHeader.PrinterSlotMap[pair + 1] = static_cast<std::uint8_t>(std::min(port, 7) - 1);
        EditDevicePageSetup(slot);
        break;
      }
      case 4:
        // Model 0 and port 0 make the slot print as the default printer.
        ListDirectory.DirHeader.PrinterSlotMap[pair] = 0;
        ListDirectory.DirHeader.PrinterSlotMap[pair + 1] = 0;
        break;
      case 5:
        EditDevicePageSetup(slot);
        break;
      case 2:
        if (mode == 0) {
          PrinterTable.CurrentOutputSlot = slot;
          ListDirectory.DirHeader.OutputDevice = static_cast<std::uint8_t>(slot);
          WriteDirectoryHeader();
          LoadOutputDevice(slot);
        }
        result = slot;
        done = true;
        break;
      case 10:
        done = true;
        break;
      case 11: slot = kSlotFirstPrinter; break;
      // Wraps from the last slot to the first: 4 % 4 + 1 = 1.
      case 12: slot = slot % kSlotLastPrinter + 1; break;
      // One step back around four slots: slot 1 gives 3 % 4 + 1 = 4, slot 3 gives 5 % 4 + 1 = 2.
      // The 2 is the slot count less 2 and has to follow kSlotLastPrinter.
      case 13: slot = (slot + 2) % kSlotLastPrinter + 1; break;
      case 14: slot = kSlotLastPrinter; break;
      default:
        break;
    }
  }
  CloseOutputChoices();
  return result;
}

void ConfigureComPort() {
  const int choice = ChooseFromPopup(PopupText("Ports", 6, {"COM 1", "COM 2", "COM 3", "COM 4"}), 6,
                                     ListDirectory.DirHeader.ComPort + 1);
  if (choice <= 0) return;
  // Stored from 0, so COM 2 is 1. The header is written when the serial screen that follows is
  // saved; until then the new port is in memory.
  ListDirectory.DirHeader.ComPort = static_cast<std::uint8_t>(choice - 1);
  EditSerialParameters(0);
}
