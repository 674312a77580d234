// Output slots, the printer table ov-print.tbl, the disk-file device record
// QVDISK.PRN, and the printer set-up screens of the system menu.
//
// Every printed page, label or device file goes to an output slot:
//    0     the default printer: table record 0 on "LPT 1"
//    1-4   activated printers: model and port from PrinterSlotMap
//    5     "Disk File" (its page set-up lives in QVDISK.PRN)
//    6-11  built-in devices: tape, Jetstream, Videojet, Diconix/Admark, JSII
//          disk, fixed-length file
// A printer model is the 0-based record number of its PrinterDefinition in
// ov-print.tbl. LoadOutputDevice puts a slot's record into CurrentDevice,
// which the printer engine (printengine.h), the label engine and the
// barcode drawing read. docs/formats/ov-print-tbl.md describes the record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/listdata/directory.h"
#include "common/screen/records.h"

inline constexpr std::size_t kPrinterDefinitionSize = 668;
inline constexpr std::string_view kDiskDeviceFile = "QVDISK.PRN";
inline constexpr std::string_view kBarCharactersFile = "BARCHARS.TXT";

inline constexpr int kControlLetters = 26;
inline constexpr int kControlStrings = 2 * kControlLetters;

enum OutputSlot : int {
  kSlotDefaultPrinter = 0,
  kSlotFirstPrinter = 1,
  kSlotLastPrinter = 4,
  kSlotDiskFile = 5,
  kSlotTape = 6,
  kSlotJetstream = 7,
  kSlotVideojet = 8,
  kSlotDiconix = 9,
  kSlotJsiiDisk = 10,
  kSlotFixedLength = 11,
};
inline constexpr int kOutputSlotCount = 12;

// Ports of a printer slot (PortCode): index into PortName.
enum PortCode : std::uint8_t {
  kPortCodeLpt1 = 0,
  kPortCodeLpt2 = 1,
  kPortCodeLpt3 = 2,
  kPortCodeDisk = 3,
  kPortCodeCom1 = 4,
  kPortCodeCom2 = 5,
  kPortCodeDos = 6,
};
inline constexpr std::array<std::string_view, 7> PortName = {"LPT 1", "LPT 2", "LPT 3", "DISK ",
                                                             "COM 1", "COM 2", "DOS"};

// Printer models the programs treat specially, by record number.
inline constexpr int kModelGenicom3000 = 11;  // asks the "3000 Series" and POSTNET firmware questions
inline constexpr int kModelMcsInkjet = 25;    // the MCS inkjet line protocol and head set-up
inline constexpr int kModelBandPrinter = 26;  // asks the band type
// Models that return the carriage with every line feed: after line feeds
// the engine pads back to the column it was at.
[[nodiscard]] constexpr bool ModelRestoresColumn(int model) { return model == 2 || model == 8; }
// Models whose port has no status lines to test.
[[nodiscard]] constexpr bool ModelSkipsStatusTest(int model) { return model == 9 || model == 10; }

// BarcodeMethod value of a device that draws no barcode.
inline constexpr std::uint8_t kNoBarcodeMethod = 12;
// BarcodeMethod of bar-pair characters left as their own line (BARCHARS.TXT).
inline constexpr std::uint8_t kBarPairLineMethod = 9;

#pragma pack(push, 1)
// One record of ov-print.tbl and of QVDISK.PRN (668 bytes).
struct PrinterDefinition {
  StringField<25> Name;                                     //   0 model name; "MCS" in it: inkjet protocol
  std::array<StringField<10>, kControlStrings> ControlCodeTable;  //  26 n: "on" of letter a+n, 26+n its "off"
  std::uint8_t GraphicsCharacters;                          // 598 prints CDh and C4h rules
  std::uint8_t MaxLineLength;                               // 599 longest line the device takes
  std::uint8_t BuiltInDevice;                               // 600 1 for the built-in devices of slots 6-11
  std::uint8_t FormFeedAfterRow;                            // 601 form feed after each label row or form
  std::uint8_t TopMargin;                                   // 602 blank lines at the top of a page
  std::uint8_t BottomMargin;                                // 603 lines left free at the bottom
  std::uint8_t PageLength;                                  // 604 lines per page
  std::uint8_t PageWidth;                                   // 605 columns per line
  std::uint8_t ExpandedFourLineLabels;                      // 606 prints 4-line labels expanded
  std::uint8_t BarcodeMethod;                               // 607 how POSTNET bars are drawn; 12 none
  std::uint8_t Method11Count1;                              // 608 bar repeats
  std::uint8_t Method11Count2;                              // 609 space repeats
  StringField<4> BarCharacters;                             // 610 bar pairs short-short, short-tall, tall-short, tall-tall
  StringField<4> BarCharactersBand1;                        // 615 the same on a 52-character band
  StringField<4> BarCharactersBand2;                        // 620 the same on a 96-character band
  std::array<std::uint8_t, 43> Reserved625;                 // 625 zero
};
#pragma pack(pop)

static_assert(sizeof(PrinterDefinition) == kPrinterDefinitionSize);
static_assert(offsetof(PrinterDefinition, ControlCodeTable) == 26);
static_assert(offsetof(PrinterDefinition, GraphicsCharacters) == 598);
static_assert(offsetof(PrinterDefinition, MaxLineLength) == 599);
static_assert(offsetof(PrinterDefinition, PageLength) == 604);
static_assert(offsetof(PrinterDefinition, BarcodeMethod) == 607);
static_assert(offsetof(PrinterDefinition, BarCharacters) == 610);
static_assert(offsetof(PrinterDefinition, BarCharactersBand1) == 615);
static_assert(offsetof(PrinterDefinition, BarCharactersBand2) == 620);
static_assert(offsetof(PrinterDefinition, Reserved625) == 625);

using PrinterDefinitionBytes = std::array<std::uint8_t, kPrinterDefinitionSize>;

// Record <-> bytes. Decoding clamps every length byte to its field.
void DecodePrinterDefinition(ConstBytes bytes, PrinterDefinition& record);
void EncodePrinterDefinition(const PrinterDefinition& record, Bytes bytes);
// A record of 668 zero bytes.
[[nodiscard]] PrinterDefinition ZeroPrinterDefinition();
// The "on" or "off" string of control letter 'a'..'z' (either case).
[[nodiscard]] std::string ControlString(const PrinterDefinition& record, char letter, bool on);

// --- in memory -------------------------------------------------------------------
// The unit's state between calls.
struct PrinterTableState {
  PrinterDefinition CurrentDevice{};
  std::string CurrentDeviceName;  // string[25]
  int CurrentOutputSlot = 0;
  bool PrinterTableOpen = false;
  bool OutputChoicesOpen = false;
};
inline PrinterTableState PrinterTable;

// Unit start-up: both open flags cleared.
void InitDeviceSelection();

// --- the printer table -------------------------------------------------------------
// Opens ov-print.tbl unless it is open: from the current directory, where
// set-up changes are written; an installation that has it only in the
// share directory beside the programs gets it copied in first. When it
// cannot be opened, message 12 and false.
[[nodiscard]] bool OpenPrinterTable();
// Closes the table when open; the DOS error of the close (0 = none).
[[nodiscard]] int ClosePrinterTable();
// Records in the open table (whole records only).
[[nodiscard]] int PrinterTableCount();
// Record n of the open table; false when the table holds no record n.
[[nodiscard]] bool ReadPrinterRecord(int n, PrinterDefinition& record);
// Writes record n of the open table; the DOS error (0 = written).
[[nodiscard]] int WritePrinterRecord(int n, const PrinterDefinition& record);

// The model and port of a slot: slot 0 is model 0 on "LPT 1"; slots 1-4 take
// their PrinterSlotMap pair (a pair of zeros is model 0 on "LPT 1").
struct SlotPrinter {
  int model = 0;
  int port = kPortCodeLpt1;
};
[[nodiscard]] SlotPrinter SlotPrinterOf(const DirectoryHeader& header, int slot);

// Fills CurrentDevice and CurrentDeviceName for a slot (see the .cpp).
void LoadOutputDevice(int slot);
// Stores CurrentDevice: slot 5 rewrites QVDISK.PRN (errors only noted),
// slots 0-4 write it over the slot's model record of the table; slots 6-11
// store nothing. Bar characters and barcode method that the load took from
// the band type or BARCHARS.TXT go back to disk as they were read, unless
// they were changed after the load.
void SaveOutputDevice(int slot);

// --- serial set-up byte --------------------------------------------------------------
// The rows of the serial parameters screen: baud code 0-7 (19,200, 38,400,
// 300 ... 9600), parity 0 None, 1 Odd, 2 Even, data 0 seven, 1 eight, stop
// 0 one, 1 two.
struct SerialSetupRows {
  int baud = 0;
  int parity = 0;
  int data = 0;
  int stop = 0;
  friend bool operator==(const SerialSetupRows&, const SerialSetupRows&) = default;
};
[[nodiscard]] SerialSetupRows DecodeSerialSetupRows(std::uint8_t setup);
[[nodiscard]] std::uint8_t EncodeSerialSetupRows(const SerialSetupRows& rows);
// The texts the rows show.
[[nodiscard]] std::string_view SerialRowText(int row, int value);

// --- page set-up -----------------------------------------------------------------------
struct PageSetupValues {
  int page_length = 0;
  int page_width = 0;
  int top_margin = 0;
  int bottom_margin = 0;
};
// Width 20-210, length above both margins, every value a byte (a length
// typed above 255 is refused, not wrapped).
[[nodiscard]] bool PageSetupIsValid(const PageSetupValues& values);

// --- the screens ---------------------------------------------------------------------------
// One line of the output choices list ("  1 Epson FX-80 ...  LPT 1").
[[nodiscard]] std::string OutputChoiceLine(int slot, const DirectoryHeader& header);
// Opens the table and the "Printer Choices" window (printers and the disk
// file), or with `all_outputs` the "Output Choices" window of every slot.
void ShowOutputChoices(bool all_outputs);
void CloseOutputChoices();
// "Select printer for output (1-5) " until 1-5 or F10 (0).
[[nodiscard]] int AskPrinterSlot();
// The model picker; the 1-based position of the chosen record, 0 for none.
[[nodiscard]] int ChoosePrinterModel();
// Serial parameters of slot 0 (ComPortParameters) or of slots 1-4.
void EditSerialParameters(int slot);
// Page length, width and margins of a slot's device record.
void EditDevicePageSetup(int slot);
// The printer set-up of the system menu; mode 0 "Printer Choices". Returns
// the slot chosen with "use", 0 when left.
[[nodiscard]] int ConfigurePrinters(int mode);
// The port popup for the serial port of the header (COM 1 to COM 4).
void ConfigureComPort();
