/*
 * Checks the printer record codec, the shipped printer table, loading and saving of an output
 * slot's device, and the keyed screens that assign and set up printers. Expected records are laid
 * out as raw bytes, so the codec is measured against the layout and not against itself. The device
 * tests share the global directory header and current device: a test first sets the slot map or
 * band type, then loads a slot, may change the current device, and saves it back. The screen tests
 * queue their keys before the call that reads them, then look at the header and the files.
 */
#include "common/listdata/printertable.h"

#include <gtest/gtest.h>

#include "tests/common/listdata/printer_fixture.h"

namespace {

namespace pr = printer_record;

// The byte at `at` is the length and the characters start one further on. Capping it at `max`
// keeps an overlong length byte from running into the next field; the record must still reach `at`
// + 1 + the capped length.
std::string Text(const std::vector<std::uint8_t>& record, std::size_t at, std::size_t max) {
  return std::string(reinterpret_cast<const char*>(record.data() + at + 1), std::min<std::size_t>(record[at], max));
}
// The 26 "on" strings come first, then the 26 "off" strings. For 'b', on is entry 1 at 26 + 11 =
// 37 and off is entry 27 at 26 + 297 = 323. The letter must be lower case, since anything below
// 'a' would wrap the index.
std::string ControlText(const std::vector<std::uint8_t>& record, char letter, bool on) {
  const std::size_t i = static_cast<std::size_t>(letter - 'a') + (on ? 0 : 26);
  return Text(record, pr::kControl + 11 * i, 10);
}

// --- the record ------------------------------------------------------------------

TEST(PrinterDefinitionRecord, EncodesEveryFieldAtItsOffset) {
  // Built from offsets rather than with the encoder, so a field misplaced in the encoder and the
  // decoder alike still fails.
  std::vector<std::uint8_t> expected = PrinterRecordBytes("Epson FX-80", 66, 80, 3, 6);
  // The literals are split because a hex escape swallows every hex digit after it: without the
  // break, E and F would become part of the escape.
  SetControlBytes(expected, 'b', "\x1b" "E", "\x1b" "F");
  SetControlBytes(expected, 'z', "\x1b" "L");
  expected[pr::kGraphics] = 1;
  expected[pr::kMaxLine] = 137;
  expected[pr::kFormFeed] = 1;
  expected[pr::kExpanded] = 1;
  expected[pr::kMethod] = 2;
  expected[pr::kCount1] = 2;
  expected[pr::kCount2] = 3;
  PutText(expected, pr::kBars, "ABCD");
  PutText(expected, pr::kBand1, "wx");
  PutText(expected, pr::kBand2, "1234");

  // Starting from zero leaves fields the test doesn't set, such as the built-in byte, equal to the
  // zeros in the expected record.
  PrinterDefinition record = ZeroPrinterDefinition();
  record.Name.Set("Epson FX-80");
  record.ControlCodeTable[1].Set("\x1b" "E");
  // Off strings follow the 26 on strings, so the off string of 'b' is 26 + 1 and the on string of
  // 'z' is 25.
  record.ControlCodeTable[26 + 1].Set("\x1b" "F");
  record.ControlCodeTable[25].Set("\x1b" "L");
  record.GraphicsCharacters = 1;
  record.MaxLineLength = 137;
  record.FormFeedAfterRow = 1;
  record.TopMargin = 3;
  record.BottomMargin = 6;
  record.PageLength = 66;
  record.PageWidth = 80;
  record.ExpandedFourLineLabels = 1;
  record.BarcodeMethod = 2;
  record.Method11Count1 = 2;
  record.Method11Count2 = 3;
  record.BarCharacters.Set("ABCD");
  record.BarCharactersBand1.Set("wx");
  record.BarCharactersBand2.Set("1234");
  PrinterDefinitionBytes bytes{};
  EncodePrinterDefinition(record, bytes);
  // Comparing all 668 bytes also proves that nothing is written to the reserved tail.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), expected);

  PrinterDefinition decoded;
  // Decodes the hand-made bytes, not the encoder's output, so the decoder is tested on its own.
  DecodePrinterDefinition(ConstBytes(expected.data(), expected.size()), decoded);
  EXPECT_EQ(decoded.Name.Text(), "Epson FX-80");
  // The capital letter must find the same entry as the small one.
  EXPECT_EQ(ControlString(decoded, 'B', true), "\x1b" "E");
  EXPECT_EQ(ControlString(decoded, 'b', false), "\x1b" "F");
  EXPECT_EQ(ControlString(decoded, 'z', true), "\x1b" "L");
  EXPECT_EQ(decoded.PageLength, 66);
  EXPECT_EQ(decoded.TopMargin, 3);
  EXPECT_EQ(decoded.BottomMargin, 6);
  EXPECT_EQ(decoded.Method11Count2, 3);
  EXPECT_EQ(decoded.BarCharactersBand2.Text(), "1234");
}

TEST(PrinterDefinitionRecord, DecodingClampsLengthBytesToTheirFields) {
  // Filling with 'x' gives every other length byte the value 120, too long for its field as well,
  // and supplies characters to fill the clamped strings.
  std::vector<std::uint8_t> bytes(pr::kSize, 'x');
  bytes[0] = 200;                      // name: 25 at most
  // Entry 3 is the on string of 'd', read back below.
  bytes[pr::kControl + 11 * 3] = 99;   // control string: 10 at most
  bytes[pr::kBars] = 9;                // bar characters: 4 at most
  PrinterDefinition record;
  DecodePrinterDefinition(ConstBytes(bytes.data(), bytes.size()), record);
  EXPECT_EQ(record.Name.Text().size(), 25u);
  EXPECT_EQ(ControlString(record, 'd', true).size(), 10u);
  EXPECT_EQ(record.BarCharacters.Text().size(), 4u);
  PrinterDefinitionBytes again{};
  EncodePrinterDefinition(record, again);
  // The clamped length is what gets written: 200 comes back as 25, so a bad length byte does not
  // survive a load and save.
  EXPECT_EQ(again[0], 25);
  EXPECT_EQ(again[pr::kBars], 4);
}

// --- the shipped table ------------------------------------------------------------

class ShippedPrinterTable : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(std::string(ORVENDA_SHARE_DIR) + "/ov-print.tbl", std::ios::binary);
    file_.assign(std::istreambuf_iterator<char>(in), {});
    // A fatal failure here keeps GoogleTest from running the test body, which would otherwise
    // index into an empty file.
    ASSERT_FALSE(file_.empty()) << "build the orv_printer_table target";
  }
  // Record n starts at 668 n, so record 11 starts at 7348. There is no bounds check: n must be
  // below the number of records in the file.
  std::vector<std::uint8_t> Record(int n) const {
    const auto at = file_.begin() + static_cast<std::ptrdiff_t>(n) * static_cast<std::ptrdiff_t>(pr::kSize);
    return std::vector<std::uint8_t>(at, at + static_cast<std::ptrdiff_t>(pr::kSize));
  }
  std::string Name(int n) const { return Text(Record(n), 0, 25); }
  std::vector<std::uint8_t> file_;
};

TEST_F(ShippedPrinterTable, HoldsWholeRecordsThatReadBackCleanly) {
  // Fatal, because the division below gives a true record count only when no partial record is
  // left over.
  ASSERT_EQ(file_.size() % pr::kSize, 0u);
  const int count = static_cast<int>(file_.size() / pr::kSize);
  EXPECT_GE(count, 27) << "records up to 26 have a meaning of their own";
  for (int n = 0; n < count; ++n) {
    SCOPED_TRACE("record " + std::to_string(n) + " " + Name(n));
    const std::vector<std::uint8_t> record = Record(n);
    EXPECT_FALSE(Name(n).empty());
    EXPECT_LE(record[0], 25);
    // 26 on and 26 off strings. The last, entry 51, starts at 26 + 561 = 587 and ends just before
    // the single bytes at 598.
    for (std::size_t i = 0; i < 52; ++i) EXPECT_LE(record[pr::kControl + 11 * i], 10);
    EXPECT_EQ(record[pr::kBuiltIn], 0) << "built-in devices are not table records";
    EXPECT_GE(record[pr::kWidth], 20);
    EXPECT_LE(record[pr::kWidth], 210);
    // Strictly greater leaves at least one body line. The bytes are added as int, so two large
    // margins cannot wrap round to a small sum.
    EXPECT_GT(record[pr::kLength], record[pr::kTop] + record[pr::kBottom]);
    // The last bar field starts at 620 with a length byte and four characters, so 625 is the first
    // byte after it.
    for (std::size_t at = 625; at < pr::kSize; ++at) EXPECT_EQ(record[at], 0) << "reserved byte " << at;
    // Letters used once per job or run toggle between two strings that
    // must be the same command.
    for (const char letter : {'c', 'd', 'r', 'z', 'g'}) {
      EXPECT_EQ(ControlText(record, letter, true), ControlText(record, letter, false)) << letter;
    }
  }
}

// A slot stores its model as a record number, so inserting or moving a record ahead of these would
// give existing slots another printer.
TEST_F(ShippedPrinterTable, RecordsWithAMeaningOfTheirOwnStayInPlace) {
  EXPECT_EQ(Name(11), "Genicom ANSI 3.64 Mode") << "the 3000 Series questions and its barcode paths";
  EXPECT_EQ(Record(11)[pr::kMethod], 11);
  EXPECT_EQ(Name(25), "MCS Inkjet");
  const std::vector<std::uint8_t> band = Record(26);
  // These are length bytes: 4 means that all four bar characters are present.
  EXPECT_EQ(band[pr::kBand1], 4) << "the band type question needs bar characters for each band";
  EXPECT_EQ(band[pr::kBand2], 4);
  EXPECT_EQ(band[pr::kBars], 4);
  EXPECT_EQ(band[pr::kMethod], 9);
  // 2 and 8 return the carriage with each line feed.
  EXPECT_NE(Name(2).find("Auto CR"), std::string::npos);
  EXPECT_NE(ControlText(Record(8), 'k', true).find("\x1b&k2G"), std::string::npos) << "LF = CR LF";
  // 9 and 10 have no status lines to test.
  EXPECT_NE(Name(9).find("Shared"), std::string::npos);
  EXPECT_NE(Name(10).find("Shared"), std::string::npos);
  // Record 0 prints on any printer: no control strings at all.
  for (const char letter : {'a', 'b', 'k', 'n', 'r', 'w', 'x'}) EXPECT_EQ(ControlText(Record(0), letter, true), "");
}

TEST_F(ShippedPrinterTable, CommonPrintersCarryTheirControlStrings) {
  struct Case {
    int record;
    char letter;
    bool on;
    // Made from a plain literal, so the text ends at the first zero byte. A command containing a
    // zero would need an explicit length.
    std::string bytes;
  };
  const Case cases[] = {
      {1, 'k', true, "\x1b@\x1bt\x01"}, {1, 'b', true, "\x1b" "E"}, {1, 'b', false, "\x1b" "F"},
      {1, 'a', true, "\x12\x1bM"},      {1, 'n', true, "\x1b" "0"},   {1, 'x', true, "\x1b" "2"},
      {1, 'z', true, "\x1b"},           {1, 'g', true, "L"},          {4, 'k', true, "\x1b" "E\x1b(10U"},
      {4, 'a', true, "\x1b(s12H"},      {4, 'n', true, "\x1b&l8D"},   {4, 'b', false, "\x1b(s0B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.record) + " " + c.letter);
    EXPECT_EQ(ControlText(Record(c.record), c.letter, c.on), c.bytes);
  }
  EXPECT_NE(Name(4).find("HP Laser"), std::string::npos) << "the label start sends PCL margins to these";
  EXPECT_EQ(Record(4)[pr::kMethod], 5);
  EXPECT_EQ(Record(1)[pr::kMethod], 2);
}

// --- loading a slot's device ---------------------------------------------------------

class OutputDeviceTest : public PrinterTest {
 protected:
  void SetUp() override {
    // The base set-up comes first: it closes any open table and clears the header and current
    // device before this table is written.
    PrinterTest::SetUp();
    // The three records differ in name, page length and width, so a test can tell which one was
    // loaded.
    std::vector<std::uint8_t> zero = PrinterRecordBytes("Default Printer", 66, 80, 3, 3);
    std::vector<std::uint8_t> one = PrinterRecordBytes("Bar Printer", 60, 96, 1, 2);
    PutText(one, pr::kBars, "AB");
    // The length byte is at 610 and the characters at 611 to 614, so the field holds A, B, zero, C
    // under a length of 2. Copying by length would lose the C.
    one[pr::kBars + 4] = 'C';  // a character past the length byte
    PutText(one, pr::kBand1, "wxyz");
    PutText(one, pr::kBand2, "1234");
    one[pr::kMethod] = 8;
    std::vector<std::uint8_t> two = PrinterRecordBytes("Second Printer", 70, 132, 0, 0);
    // Position is the model number: models 0, 1 and 2 exist, and any higher number is one the
    // table lacks.
    WriteTable({zero, one, two});
  }
};

TEST_F(OutputDeviceTest, PrinterSlotsLoadTheirModelRecord) {
  // Slot s owns bytes 2(s - 1) and 2(s - 1) + 1 of the map, so slot 2 writes bytes 2 and 3. Slot 0
  // has no pair and must not be passed here.
  MapSlot(2, 2, kPortCodeCom1);
  MapSlot(3, 0, 0);
  MapSlot(4, 40, 0);
  struct Case {
    int slot;
    std::string name;
    int page_length;
    const char* note;
  };
  const Case cases[] = {
      {0, "Default Printer", 66, "slot 0 is record 0"},
      {2, "Second Printer", 70, "the slot map's model"},
      {3, "Default Printer", 66, "a cleared pair is record 0"},
      {4, "Default Printer", 66, "a model the table lacks prints as record 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    LoadOutputDevice(c.slot);
    EXPECT_EQ(PrinterTable.CurrentDeviceName, c.name);
    EXPECT_EQ(PrinterTable.CurrentDevice.PageLength, c.page_length);
    EXPECT_FALSE(PrinterTable.PrinterTableOpen) << "the table is closed again";
  }
  // The stored port byte is 0; it is read through SlotPrinterOf, which turns it into LPT 1.
  EXPECT_EQ(SlotPrinterOf(ListDirectory.DirHeader, 3).port, kPortCodeLpt1) << "a cleared slot prints on LPT 1";
  EXPECT_EQ(SlotPrinterOf(ListDirectory.DirHeader, 2).port, kPortCodeCom1);
}

TEST_F(OutputDeviceTest, BandTypeReplacesOnlyTheFourBarCharacters) {
  MapSlot(1, 1, 0);
  struct Case {
    int band;
    std::string chars;
    const char* note;
  };
  // The first case needs an explicit length of 4, since its third character is a zero byte.
  const Case cases[] = {
      {0, std::string("AB\0C", 4), "48-character band: the record's own"},
      {1, "wxyz", "52-character band"},
      {2, "1234", "96-character band"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // Set before each load, because the load is what puts the band's characters into the current
    // device.
    ListDirectory.DirHeader.BandType = static_cast<std::uint8_t>(c.band);
    LoadOutputDevice(1);
    // Compares the raw four characters. Going by the length byte of 2 would cut "wxyz" to "wx" and
    // hide the rest.
    EXPECT_EQ(std::string(PrinterTable.CurrentDevice.BarCharacters.chars.data(), 4), c.chars);
    EXPECT_EQ(PrinterTable.CurrentDevice.BarCharacters.length, 2) << "the length byte stays as read";
  }
}

TEST_F(OutputDeviceTest, DiskAndBuiltInSlots) {
  struct Case {
    int slot;
    std::string name;
    int width;
    int method;
    int built_in;
  };
  // These slots need no entry in the slot map. Slot 12 lies past the last device and yields an
  // empty one.
  const Case cases[] = {
      {5, "Disk File", 172, 12, 0},          {6, "9 Track Tape", 172, 12, 1},
      {7, "Jetstream JETII", 127, 12, 1},    {8, "Videojet VIP", 30, 0, 1},
      {9, "Diconix/Admark", 127, 13, 1},     {10, "JSII Format Disk", 127, 12, 1},
      {11, "Fixed Length File", 127, 12, 1}, {12, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadOutputDevice(c.slot);
    EXPECT_EQ(PrinterTable.CurrentDeviceName, c.name);
    EXPECT_EQ(PrinterTable.CurrentDevice.PageWidth, c.width);
    EXPECT_EQ(PrinterTable.CurrentDevice.BarcodeMethod, c.method);
    EXPECT_EQ(PrinterTable.CurrentDevice.BuiltInDevice, c.built_in);
    // A built-in device's line limit equals its page width. The disk file is not built in: its
    // width is 172 but its limit 255, so it is checked separately below.
    if (c.built_in) {
      EXPECT_EQ(PrinterTable.CurrentDevice.MaxLineLength, c.width);
    }
  }
  LoadOutputDevice(5);
  EXPECT_EQ(PrinterTable.CurrentDevice.MaxLineLength, 255);
  EXPECT_EQ(PrinterTable.CurrentDevice.PageLength, 66);
}

TEST_F(OutputDeviceTest, BarCharactersFileServesDiskTapeDiconixAndFixedLengthOnly) {
  // Six characters and a second line, to show that the first four characters of the first line are
  // taken and the rest ignored.
  WriteWorkFile("BARCHARS.TXT", {'!', '"', '#', '$', '%', '&', '\r', '\n', 'x', '\r', '\n'});
  MapSlot(1, 1, 0);
  for (const int slot : {5, 6, 9, 11}) {
    SCOPED_TRACE(slot);
    LoadOutputDevice(slot);
    EXPECT_EQ(PrinterTable.CurrentDevice.BarCharacters.Text(), "!\"#$");
    // Having the file also changes the barcode method, from 12 for slots 5, 6 and 11 and from 13
    // for slot 9.
    EXPECT_EQ(PrinterTable.CurrentDevice.BarcodeMethod, 9);
  }
  // The file is still there, so these slots pass it over: slot 1 is a table printer, the others
  // are built-in devices.
  for (const int slot : {1, 7, 8, 10}) {
    SCOPED_TRACE(slot);
    LoadOutputDevice(slot);
    EXPECT_NE(PrinterTable.CurrentDevice.BarCharacters.Text(), "!\"#$");
  }
}

TEST_F(OutputDeviceTest, SavedPageSetUpKeepsTheRecordsOwnBarCharacters) {
  MapSlot(1, 1, 0);
  // Band type 1 makes the load replace the record's A, B, zero, C with "wxyz" in memory.
  ListDirectory.DirHeader.BandType = 1;
  const std::vector<std::uint8_t> before = TableRecord(1);
  LoadOutputDevice(1);
  PrinterTable.CurrentDevice.PageLength = 72;
  SaveOutputDevice(1);
  // Expects one changed byte in the whole record, so a save that wrote the band's characters would
  // fail here.
  std::vector<std::uint8_t> expected = before;
  expected[pr::kLength] = 72;
  EXPECT_EQ(TableRecord(1), expected) << "the 52-character band's bars stay out of the record";

  LoadOutputDevice(1);
  // Changed after the load, so these are no longer the characters the band type supplied, and the
  // save must write them.
  PrinterTable.CurrentDevice.BarCharacters.Set("PQRS");
  SaveOutputDevice(1);
  EXPECT_EQ(Text(TableRecord(1), pr::kBars, 4), "PQRS") << "bar characters set on purpose are saved";
}

// Saving has to follow the same fallback as loading. Writing to record 40 would start at byte
// 26720 and stretch a table of 2004 bytes.
TEST_F(OutputDeviceTest, SetUpOfAModelTheTableLacksGoesBackToRecordZero) {
  MapSlot(4, 40, 0);
  LoadOutputDevice(4);
  ASSERT_EQ(PrinterTable.CurrentDeviceName, "Default Printer");
  PrinterTable.CurrentDevice.PageLength = 50;
  SaveOutputDevice(4);
  EXPECT_EQ(ReadWorkFile("ov-print.tbl").size(), 3 * pr::kSize) << "the table did not grow";
  EXPECT_EQ(TableRecord(0)[pr::kLength], 50);
}

TEST_F(OutputDeviceTest, DiskSlotSetUpGoesToQvdiskAndLeavesBarCharactersFileOut) {
  // With this file present the load gives method 9 and bars "1234"; neither may reach the saved
  // set-up.
  WriteWorkFile("BARCHARS.TXT", {'1', '2', '3', '4', '\n'});
  LoadOutputDevice(5);
  PrinterTable.CurrentDevice.PageLength = 88;
  SaveOutputDevice(5);
  const std::vector<std::uint8_t> disk = ReadWorkFile("QVDISK.PRN");
  // The disk set-up is a single record in the table's own format, so the same offsets apply.
  // Fatal, as the lines below index into it.
  ASSERT_EQ(disk.size(), pr::kSize);
  EXPECT_EQ(disk[pr::kLength], 88);
  EXPECT_EQ(disk[pr::kWidth], 172);
  EXPECT_EQ(disk[pr::kMethod], 12) << "method 9 came from BARCHARS.TXT, not from the set-up";
  EXPECT_EQ(disk[pr::kBars], 0);

  // Removed so that the second load depends on the saved set-up alone: 88 lines instead of the
  // default 66.
  std::remove(home_->Work("BARCHARS.TXT").c_str());
  LoadOutputDevice(5);
  EXPECT_EQ(PrinterTable.CurrentDevice.PageLength, 88) << "read back from QVDISK.PRN";
}

TEST_F(OutputDeviceTest, MissingTableShowsMessage12) {
  std::remove(home_->Work("ov-print.tbl").c_str());
  // Queued ahead because both the open and the load below find no table.
  KeysFromFile("Return Return");
  EXPECT_FALSE(OpenPrinterTable());
  EXPECT_FALSE(Messages.MessageAnsweredF10);
  LoadOutputDevice(0);
  // The fixture cleared the name, so an empty one shows that the failed load left no device
  // behind.
  EXPECT_EQ(PrinterTable.CurrentDeviceName, "") << "nothing to load";
}

// --- serial set-up byte and page set-up -------------------------------------------------

TEST(SerialSetupRows, DecodeAndEncodeTheBiosByte) {
  // The byte holds baud in bits 7-5, parity in 4-3, stop bits in 2 and data bits in 1-0; the rows
  // are baud, parity, data, stop. 0x1E is 000 11 1 10: baud 0, even (row 2), two stop bits (row
  // 1), seven data bits (row 0).
  struct Case {
    std::uint8_t setup;
    SerialSetupRows rows;
    std::uint8_t encoded;
    const char* note;
  };
  const Case cases[] = {
      {0xE3, {7, 0, 1, 0}, 0xE3, "9600, none, eight, one"},
      {0x1E, {0, 2, 0, 1}, 0x1E, "19,200, even, seven, two"},
      {0x2B, {1, 1, 1, 0}, 0x2B, "38,400, odd, eight, one"},
      {0x50, {2, 0, 0, 0}, 0x42, "300; parity bits 10 and data bits 00 show as none and seven, and are saved so"},
      {0x93, {4, 0, 1, 0}, 0x83, "parity bits 10 show as none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    EXPECT_EQ(DecodeSerialSetupRows(c.setup), c.rows);
    // Encodes the rows, not the original byte, so bit patterns without a row of their own come
    // back changed: 0x50 is 010 10 0 00 and returns as 010 00 0 10, which is 0x42.
    EXPECT_EQ(EncodeSerialSetupRows(c.rows), c.encoded);
  }
  EXPECT_EQ(SerialRowText(0, 0), "19,200");
  EXPECT_EQ(SerialRowText(0, 7), "9600");
  EXPECT_EQ(SerialRowText(1, 2), "Even");
  EXPECT_EQ(SerialRowText(2, 1), "Eight");
  EXPECT_EQ(SerialRowText(3, 1), "2");
}

TEST(PageSetup, WidthLengthAndMarginsAreChecked) {
  struct Case {
    // In the order length, width, top margin, bottom margin.
    PageSetupValues values;
    bool valid;
    const char* note;
  };
  const Case cases[] = {
      {{66, 80, 3, 6}, true, "a usual page"},
      {{66, 19, 3, 6}, false, "width 19"},
      {{66, 20, 0, 0}, true, "width 20"},
      {{66, 210, 0, 0}, true, "width 210"},
      {{66, 211, 0, 0}, false, "width 211"},
      {{9, 80, 4, 5}, false, "margins add up to the length"},
      {{10, 80, 4, 5}, true, "one body line"},
      {{255, 80, 0, 0}, true, "the longest page a byte holds"},
      {{300, 80, 3, 3}, false, "300 lines does not fit the byte: refused, not taken as 44"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    // The check must see the full number before it is narrowed to a byte: 300 would become 300 -
    // 256 = 44 and pass.
    EXPECT_EQ(PageSetupIsValid(c.values), c.valid);
  }
}

// --- the screens -------------------------------------------------------------------------------

TEST_F(OutputDeviceTest, OutputChoiceLinesShowNumberNameAndPort) {
  MapSlot(1, 2, kPortCodeCom2);
  // The table must be open first, as the printer names in slots 1 to 4 come from its records.
  ASSERT_TRUE(OpenPrinterTable());
  EXPECT_EQ(OutputChoiceLine(1, ListDirectory.DirHeader), " 1 Second Printer            COM 2");
  // Slot 2 was never mapped, so it shows record 0 on LPT 1.
  EXPECT_EQ(OutputChoiceLine(2, ListDirectory.DirHeader), " 2 Default Printer           LPT 1");
  // The choice list has its own wording: the loaded device is called "Disk File", and slot 10
  // drops the final "File".
  EXPECT_EQ(OutputChoiceLine(5, ListDirectory.DirHeader), " 5 Disk file                 DISK ");
  EXPECT_EQ(OutputChoiceLine(10, ListDirectory.DirHeader), "10 JSII Format Disk File     DISK");
  EXPECT_EQ(OutputChoiceLine(11, ListDirectory.DirHeader), "11 Fixed Length File    DISK/TAPE");
}

TEST_F(OutputDeviceTest, PageSetUpRefusesALengthAbove255AndSavesAGoodOne) {
  MapSlot(1, 1, 0);
  // Makes the loaded bars differ from the record's, so the comparison below also shows that this
  // screen does not save the band's characters.
  ListDirectory.DirHeader.BandType = 2;
  const std::vector<std::uint8_t> before = TableRecord(1);
  // 300 lines: message 49, editing goes on; then 72 lines with margins 4 and 5.
  KeysFromFile("\"300\" F2 Return Ctrl-Y \"72\" Down Down Ctrl-Y \"4\" Down Ctrl-Y \"5\" F2");
  EditDevicePageSetup(1);
  std::vector<std::uint8_t> expected = before;
  expected[pr::kLength] = 72;
  expected[pr::kTop] = 4;
  expected[pr::kBottom] = 5;
  EXPECT_EQ(TableRecord(1), expected);

  KeysFromFile("Ctrl-Y \"99\" F10");
  EditDevicePageSetup(1);
  EXPECT_EQ(TableRecord(1), expected) << "F10 leaves the record as it was";
}

TEST_F(OutputDeviceTest, AssigningAModelAsksItsQuestionsAndStoresThePair) {
  // Model 3 (letter C) on COM 1 (port menu item 5): the serial parameters
  // (baud changed to 2400), then the page set-up (left), then "Use".
  ListDirectory.DirHeader.ComParameters[0] = 0xE3;
  // The set-up byte 0xE3 starts at baud row 7; six Downs over the eight rates end at 7 + 6 - 8 =
  // row 5.
  KeysFromFile("F3 c e F3 Down Down Down Down Down Down Return F2 F10 F2");
  // Leaving with "Use" returns the slot number, while the tests that leave with F10 get 0.
  EXPECT_EQ(ConfigurePrinters(0), 1);
  // Letters count from record 0, so C is record 2.
  EXPECT_EQ(SlotPrinterOf(ListDirectory.DirHeader, 1).model, 2);
  EXPECT_EQ(SlotPrinterOf(ListDirectory.DirHeader, 1).port, kPortCodeCom1);
  EXPECT_EQ(DecodeSerialSetupRows(ListDirectory.DirHeader.ComParameters[0]).baud, 5) << "2400";
  EXPECT_EQ(ListDirectory.DirHeader.OutputDevice, 1);
  EXPECT_EQ(PrinterTable.CurrentDeviceName, "Second Printer");
  // The fixture wrote this file as all zeros, so the non-zero bytes below come from the
  // configuration screen.
  std::vector<std::uint8_t> written = ReadWorkFile("QV-DIR.3");
  ASSERT_EQ(written.size(), kDirectoryRecordSize);
  EXPECT_EQ(written[131], 2) << "the header reached QV-DIR.3";
  EXPECT_EQ(written[132], kPortCodeCom1);
  EXPECT_EQ(written[143], 1);
}

TEST_F(OutputDeviceTest, AskPrinterSlotAsksUntilOneToFive) {
  // 9 is out of range and is asked again; 3 is then taken.
  KeysFromFile("9 3");
  EXPECT_EQ(AskPrinterSlot(), 3);
  EXPECT_FALSE(PrinterTable.OutputChoicesOpen);
  KeysFromFile("F10");
  EXPECT_EQ(AskPrinterSlot(), 0) << "F10 is no slot";
}

TEST_F(OutputDeviceTest, AskPrinterSlotOffersTheHeadersSlot) {
  ListDirectory.DirHeader.OutputDevice = 2;
  // Return alone is enough here because the header already names slot 2.
  KeysFromFile("Return");
  EXPECT_EQ(AskPrinterSlot(), 2) << "Return takes the header's slot";
  ListDirectory.DirHeader.OutputDevice = 0;
  KeysFromFile("Return 4");
  EXPECT_EQ(AskPrinterSlot(), 4) << "no slot yet: Return asks again";
}

class ShippedModelTest : public PrinterTest {
 protected:
  void SetUp() override {
    PrinterTest::SetUp();
    // Replaces the small test table with the shipped one. CopyShared discards its error code, so a
    // table that was not built shows up as failures in the tests themselves.
    CopyShared("ov-print.tbl");
  }
};

TEST_F(ShippedModelTest, TheGenicomAsksTheTwo3000SeriesQuestions) {
  // Model 12 is letter L; Y and N; the port "Disk File" asks no serial set-up.
  KeysFromFile("F3 l y n d F10 F10");
  // F10 returns 0 because no printer was chosen for use, yet the answers given before it stay in
  // the header.
  EXPECT_EQ(ConfigurePrinters(0), 0);
  EXPECT_EQ(ListDirectory.DirHeader.Series3000Printer, 1);
  EXPECT_EQ(ListDirectory.DirHeader.PostnetFirmware, 0);
  EXPECT_EQ(SlotPrinterOf(ListDirectory.DirHeader, 1).model, kModelGenicom3000);
  EXPECT_EQ(SlotPrinterOf(ListDirectory.DirHeader, 1).port, kPortCodeDisk);
}

TEST_F(ShippedModelTest, TheBandPrinterAsksTheBandType) {
  // The last model (End) is the band printer: the 96-character band, port DOS.
  MapSlot(2, 4, kPortCodeLpt2);
  // Down moves to slot 2. The band letter c is the third choice, stored as 2.
  KeysFromFile("Down F3 End Return c g F10 F10");
  EXPECT_EQ(ConfigurePrinters(0), 0);
  EXPECT_EQ(ListDirectory.DirHeader.BandType, 2);
  // End picks the last model in the list, so this holds while the band printer is the table's last
  // record; one appended after it would be chosen instead.
  EXPECT_EQ(SlotPrinterOf(ListDirectory.DirHeader, 2).model, kModelBandPrinter);
  EXPECT_EQ(SlotPrinterOf(ListDirectory.DirHeader, 2).port, kPortCodeDos);
  EXPECT_EQ(SlotPrinterOf(ListDirectory.DirHeader, 1).model, 0) << "slot 1 untouched";
  // Clearing slot 2 gives it back to record 0 on LPT 1.
  KeysFromFile("Down F4 F10");
  (void)ConfigurePrinters(0);
  EXPECT_EQ(SlotPrinterOf(ListDirectory.DirHeader, 2).model, 0);
  EXPECT_EQ(SlotPrinterOf(ListDirectory.DirHeader, 2).port, kPortCodeLpt1);
}

}  // namespace
