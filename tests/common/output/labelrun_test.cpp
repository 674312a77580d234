/*
 * Checks a label printing run from start to finish against ten known people. The base fixture
 * writes them to a data file, describes their layout on the record screen and builds a label
 * through the grid editor's own calls; Run then prints, and the tests read the counters in
 * LabelRun and the bytes of the output file. Two derived fixtures add an index file for field
 * substitution, and bare label items for formatting a single label without a run. Nearly all state
 * lives in program globals, so set-up and tear-down reset it, and the order list, label, options,
 * run must be kept within a test.
 */
#include "common/output/labelrun.h"

#include "common/listdata/statusfile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/listdata/cleanup.h"
#include "common/screen/strings.h"
#include "common/screen/runstate.h"
#include "common/listdata/batch.h"
#include "common/listdata/btree.h"
#include "common/listdata/datafile.h"
#include "common/listdata/destination.h"
#include "common/listdata/directory.h"
#include "common/listdata/postalfields.h"
#include "common/listdata/printengine.h"
#include "common/listdata/printertable.h"
#include "common/listdata/sequence.h"
#include "common/output/barcode.h"
#include "common/output/labeldef.h"
#include "common/output/fieldchanges.h"
#include "common/output/presortlabels.h"
#include "common/output/presortselect.h"
#include "common/output/repeatchoice.h"
#include "common/output/lineitem.h"
#include "common/screen/progress.h"
#include "platform/dos.h"
#include "platform/keydecode.h"
#include "platform/terminal.h"
#include "platform/settings.h"
#include "tests/common/listdata/printer_fixture.h"
#include "tests/support/golden.h"
#include "tests/common/output/label_fixture.h"
#include "tests/support/scoped_env.h"

namespace {

// The fixture list: record layout (positions from 1, after the 10-byte
// record header).
constexpr int kFirstAt = 11, kFirstLength = 12;
constexpr int kLastAt = 23, kLastLength = 15;
constexpr int kCompanyAt = 38, kCompanyLength = kCompanyFieldLength;
constexpr int kStreetAt = 63, kStreetLength = kStreetFieldLength;
constexpr int kCityAt = 93, kCityLength = kCityFieldLength;
constexpr int kStateAt = 111, kStateLength = kStateFieldLength;
constexpr int kZipAt = 113, kZipLength = kZipFieldLength;
constexpr int kRepeatAt = 123, kRepeatLength = 6;
// The fields follow one another without gaps, so moving or widening one shifts those after it. The
// last, at 123 with 6 characters, ends exactly at 128.
constexpr int kRecordLength = 128;

// One row of the fixture list as plain text. Values longer than their field are cut on the way
// into the record: EINSTEIN-LONGNAME has 17 characters and prints as EINSTEIN-LONGNA, 15.
struct Person {
  const char* first;
  const char* last;
  const char* company;
  const char* street;
  const char* city;
  const char* state;
  const char* zip;
  const char* repeats;
};
// The position in this table, counted from 1, is the record number the tests use. Several rows
// exist for one edge case: record 2 has no company and a five-digit ZIP, record 4 no first name
// and a repeat count with a dollar sign, record 5 a repeat count of zero, record 9 a hyphenated
// house number. Changing a row also changes golden files and expected counts further down.
const Person kPeople[10] = {
    {"JOHN", "SMITH", "ACME TOOL CO", "123 MAIN ST", "SPRINGFIELD", "IL", "62701-1234", ""},
    {"MARY", "JONES", "", "45 OAK AVE APT 2", "PEORIA", "IL", "61602", "2"},
    {"ALBERT", "EINSTEIN-LONGNAME", "INSTITUTE FOR ADVANCED STUDY", "1 EINSTEIN DR", "PRINCETON", "NJ",
     "08540-4907", ""},
    {"", "O'BRIEN", "O'BRIEN & SONS", "PO BOX 7", "BOSTON", "MA", "02101", "$3"},
    {"SUE", "LEE", "", "RR 2 BOX 34", "AMES", "IA", "50010-9801", "0"},
    {"TOM", "BAKER", "BAKER BREAD", "77 SUNSET BLVD", "LOS ANGELES", "CA", "90028-1111", ""},
    {"ANN", "MILLER", "", "9 ELM", "DOVER", "DE", "19901", ""},
    {"BOB", "DAVIS", "DAVIS & DAVIS LLP", "1000 FIFTH AVE", "NEW YORK", "NY", "10028-0198", "1"},
    {"EVE", "CLARK", "", "12-34 QUEENS BLVD", "QUEENS", "NY", "11375-3434", ""},
    {"MAX", "WHITE", "WHITE INC", "500 LAKE SHORE DR", "CHICAGO", "IL", "60611", ""},
};

// Starts from blanks, so that short and empty values end up blank-padded, and then zeroes the ten
// header bytes ahead of the first field.
std::vector<std::uint8_t> PersonRecord(const Person& p) {
  std::vector<std::uint8_t> r(kRecordLength, ' ');
  std::fill_n(r.begin(), 10, std::uint8_t{0});
  PutRecordField(r, kFirstAt, kFirstLength, p.first);
  PutRecordField(r, kLastAt, kLastLength, p.last);
  PutRecordField(r, kCompanyAt, kCompanyLength, p.company);
  PutRecordField(r, kStreetAt, kStreetLength, p.street);
  PutRecordField(r, kCityAt, kCityLength, p.city);
  PutRecordField(r, kStateAt, kStateLength, p.state);
  PutRecordField(r, kZipAt, kZipLength, p.zip);
  // Repeat counts are right-aligned: "2" is stored as five blanks and the digit, "$3" as four
  // blanks and the two characters. The text may not be longer than the field, since the
  // subtraction is unsigned.
  PutRecordField(r, kRepeatAt, kRepeatLength, std::string(static_cast<std::size_t>(kRepeatLength) - std::strlen(p.repeats), ' ') + p.repeats);
  return r;
}

// The record at which CancelAtRecord acts. It is a global because the hook is a plain function
// without arguments, so a test has no other way to hand it the number.
std::uint32_t cancel_at_record = 4;
// Stands in for the field substitution hook and raises the cancel flag as the operator would, but
// at an exact record. The test is for equality, so records before and after the chosen one leave
// the flag alone.
void CancelAtRecord() {
  if (ListDatabase.CurrentRecordNumber == cancel_at_record) RunFlags.RunCancelled = true;
}

// Base fixture: the people list opened and in sequence, all ten records in range, output directed
// to LABELS.TXT and no label yet. A test calls MakeLabel before it runs anything.
class LabelRunTest : public PrinterTest {
 protected:
  // The hooks, pass flags and counters are set one by one because an earlier test may have left
  // them changed. The sequence counter starts at 1, which the golden files and the expected
  // numbers rely on.
  void SetUp() override {
    PrinterTest::SetUp();
    InitProgressUnit();
    InitOutputDestination();
    InitLabelRun();
    ResetSequence();
    Sequence.SequenceHooks = SequenceHookTable{};
    LabelUnit.LabelRunHooks = LabelRunHookTable{};
    Barcode.BarcodeSink = {};
    LabelUnit.CalculationPass = false;
    LabelUnit.OutputSuppressed = false;
    LabelUnit.LabelBlankPages = 0;
    LabelUnit.LabelSequenceCounter = 1;
    LabelUnit.SequencePrinted = false;
    UsePeopleList(kRecordLength);
    // The order of these calls gives the fields their numbers, First 1 to Repeats 8. The returned
    // numbers look fields up on the record screen later, and the script test names State directly
    // as field 6.
    first_ = AddLayoutField("First", FieldType::TextField, kFirstAt, kFirstLength);
    last_ = AddLayoutField("Last", FieldType::TextField, kLastAt, kLastLength);
    company_ = AddLayoutField("Company", FieldType::TextField, kCompanyAt, kCompanyLength);
    street_ = AddLayoutField("Street", FieldType::DeliveryAddressField, kStreetAt, kStreetLength);
    city_ = AddLayoutField("City", FieldType::CityField, kCityAt, kCityLength);
    state_ = AddLayoutField("State", FieldType::StateField, kStateAt, kStateLength);
    zip_ = AddLayoutField("Zip", FieldType::ZipCodeField, kZipAt, kZipLength);
    repeats_ = AddLayoutField("Repeats", FieldType::NumericField, kRepeatAt, kRepeatLength);
    // Must follow the layout calls, since it searches the record screen for the address fields
    // that the ZIP and delivery point code uses.
    LocatePostalFields(Screens.RecordScreen);

    // The file is written, closed and opened again, so the runs read a finished file. The range is
    // set afterwards because its end is taken from the record count.
    ASSERT_TRUE(MakeDataFile(ListDatabase.ListDataFile, "C:APEOPLE.DAT", kRecordLength));
    for (const Person& p : kPeople) AddRecord(ListDatabase.ListDataFile, PersonRecord(p));
    CloseDataFile(ListDatabase.ListDataFile);
    ASSERT_TRUE(OpenDataFile(ListDatabase.ListDataFile, "C:APEOPLE.DAT", kRecordLength));
    Sequence.RangeStart = 1;
    Sequence.RangeEnd = CountRecordsInSequence();
    ASSERT_EQ(Sequence.RangeEnd, 10u);
    Destination.DestinationName = "C:LABELS.TXT";
  }
  // The sequence, the destination and the data file are closed before the screen fields they may
  // still be used with are freed. The hooks are cleared as well, so that none of this file's
  // functions is called from another test.
  void TearDown() override {
    EndSequence();
    CloseOutputDestination();
    CloseDataFile(ListDatabase.ListDataFile);
    FreeScreenFields(LabelUnit.ActiveLabelHeader, 0);
    FreeScreenFields(Screens.RecordScreen, 0);
    ResetPostalFields();
    LabelUnit.LabelRunHooks = LabelRunHookTable{};
    Sequence.SequenceHooks = SequenceHookTable{};
    Barcode.BarcodeSink = {};
    PrinterTest::TearDown();
  }

  // Tests fill this by position, so the order of the members matters: {3, 40, 2, 6, 2, 1} is 3
  // across, width 40, gap 2, 6 lines, indentation 2 and margin 1. Slot and barcode follow and are
  // mostly left at their defaults.
  struct LabelShape {
    int across = 1;
    int width = 40;
    int gap = 0;
    int lines = 6;
    int indentation = 0;
    int margin = 1;
    int slot = kSlotDiskFile;
    bool barcode = false;
  };
  // The sample label, placed on the grid and saved as the editor does:
  //   1  First Last
  //   2  Company
  //   3  Street
  //   4  City, ST Zip
  //   5  sequence number, record number
  //   6  address block barcode (with `barcode`)
  void MakeLabel(const LabelShape& shape) {
    LabelEditState edit;
    edit.format.Title = "Test Labels";
    edit.format.PrinterNumber = static_cast<std::uint8_t>(shape.slot);
    edit.format.LabelsAcross = static_cast<std::int16_t>(shape.across);
    edit.format.LabelGap = static_cast<std::uint8_t>(shape.gap);
    edit.format.Indentation = static_cast<std::uint8_t>(shape.indentation);
    edit.format.LabelMargin = static_cast<std::uint8_t>(shape.margin);
    edit.format.LayoutNumber = 0;
    // The geometry goes into the format first and the grid is then sized from it; the items below
    // can only be locked into a grid that already has its size.
    SetLabelGeometry(edit.format, shape.width, shape.lines);
    SetGridGeometry(edit);
    edit.start_count = StartCountText("1");
    LockFieldIntoGrid(edit, first_, kFirstLength, {1, 1});
    // Column 14: First takes columns 1 to 12 and one blank column separates the names. When the
    // label is printed the two close up to a single blank.
    LockFieldIntoGrid(edit, last_, kLastLength, {kFirstLength + 2, 1});
    PlaceAddressLines(edit, {company_, street_, city_, state_, zip_});
    LockSpecialIntoGrid(edit, SpecialItemText(edit, kPlaceSequence), {1, 5});
    LockSpecialIntoGrid(edit, SpecialItemText(edit, kPlaceRecordNumber), {12, 5});
    if (shape.barcode) {
      edit.format.BarcodeType = 'W';
      edit.format.BarcodeWithDeliveryPoint = 'Y';
      LockSpecialIntoGrid(edit, SpecialItemText(edit, kPlaceAddressBlockBarcode), {1, 6});
    }
    // Saving and loading again makes the active label the one a run would read from disk, not the
    // editor's copy. The assertion needs a function returning void, which is why MakeLabel hands
    // nothing back.
    ASSERT_TRUE(SaveAndLoadLabel(edit, LabelUnit.ActiveLabelHeader));
  }

  std::string Output() const { return ReadBinaryFile(home_->Work("LABELS.TXT")); }
  // First and last bound the records, not the labels: with a fixed repeat count of 4, Run(1, 2)
  // prints 8 labels. Copies repeats the whole range.
  void Run(long first = 1, long last = 10, int copies = 1) {
    // Removing the old file lets a test take a missing LABELS.TXT as proof that the run wrote
    // nothing. Nothing happens when there is no such file.
    std::filesystem::remove(home_->Work("LABELS.TXT"));
    RunLabelPrinting("Label ", first, last, copies);
  }

  int first_ = 0, last_ = 0, company_ = 0, street_ = 0, city_ = 0, state_ = 0, zip_ = 0, repeats_ = 0;
};

TEST_F(LabelRunTest, OneAcrossToADiskFile) {
  MakeLabel({});
  // Cleared so that the count checked below belongs to this run alone.
  StatusLog.RunCount = 0;
  Run();
  EXPECT_TRUE(LabelRun.run_completed);
  EXPECT_EQ(LabelRun.labels_printed, 10);
  EXPECT_EQ(StatusLog.RunCount, 10) << "the status line counts the labels printed";
  EXPECT_TRUE(LabelUnit.SequencePrinted);
  // The counter holds the next number to print: it started at 1 and ten labels used 1 to 10.
  EXPECT_EQ(LabelUnit.LabelSequenceCounter, 11);
  ExpectMatchesGolden(Output(), "labels/one-across.txt");
}

TEST_F(LabelRunTest, ThreeAcrossWithRepeatsAndSqueezedLines) {
  MakeLabel({3, 40, 2, 6, 2, 1});
  SetRepeatChoice(ScreenFieldAt(Screens.RecordScreen, repeats_), 1);
  Run();
  EXPECT_TRUE(LabelRun.run_completed);
  // Repeats 1, 2, 1, 3, 1 (a zero), 1, 1, 1, 1, 1: 13 labels in 5 rows,
  // the last row holding one label.
  EXPECT_EQ(LabelRun.labels_printed, 13);
  // Rows are filled label by label across records, so 13 labels at 3 a row make four full rows and
  // one with a single label.
  EXPECT_EQ(LabelRun.rows_printed, 5);
  ExpectMatchesGolden(Output(), "labels/three-across-repeats.txt");
}

TEST_F(LabelRunTest, RepeatChoiceOnTheRecordScreen) {
  MakeLabel({3, 40, 2, 6, 2, 1});
  DefinitionField* repeats = ScreenFieldAt(Screens.RecordScreen, repeats_);
  DefinitionField* first = ScreenFieldAt(Screens.RecordScreen, first_);
  ASSERT_NE(repeats, nullptr);
  // Both fields are marked beforehand so that the checks below can tell whether the question
  // clears the marks again when it is done.
  first->SkipMark = 1;
  repeats->SkipMark = 1;
  // The numeric field is the only one lit: the cursor starts on it and the
  // movement keys stay there; Return chooses it.
  KeysFromFile("Down Up Return");
  AskRepeats(kRepeatLabelsTitle);
  EXPECT_EQ(LabelRun.repeat_field, repeats);
  EXPECT_EQ(LabelRun.repeat_count, 1);
  EXPECT_EQ(first->SkipMark, 0) << "only calculated fields keep their skip marks";
  EXPECT_EQ(repeats->SkipMark, 0);
  Run();
  EXPECT_EQ(LabelRun.labels_printed, 13) << "each record as often as its Repeats field says";

  // F7 asks for a fixed count, which wins over the field.
  KeysFromFile("F7 Ctrl-Y \"4\" Return");
  AskRepeats(kRepeatLabelsTitle);
  EXPECT_EQ(LabelRun.repeat_field, repeats);
  EXPECT_EQ(LabelRun.repeat_count, 4);
  Run(1, 2);
  // Two records at 4 labels each. Had the field still decided, records 1 and 2 would have given 1
  // + 2 = 3 labels.
  EXPECT_EQ(LabelRun.labels_printed, 8);

  // F9 drops the field and keeps the count; F10 leaves all as it was.
  KeysFromFile("F9");
  AskRepeats(kRepeatLabelsTitle);
  EXPECT_EQ(LabelRun.repeat_field, nullptr);
  EXPECT_EQ(LabelRun.repeat_count, 4);
  // F9 has just dropped the field, so the choice is set again with a count other than 4; otherwise
  // F10 would have nothing distinct to leave alone.
  SetRepeatChoice(repeats, 1);
  KeysFromFile("F10");
  AskRepeats(kRepeatLabelsTitle);
  EXPECT_EQ(LabelRun.repeat_field, repeats);
  EXPECT_EQ(LabelRun.repeat_count, 1);
}

TEST_F(LabelRunTest, RepeatCountIsAskedAtOnceWithoutANumericField) {
  MakeLabel({});
  // Repeats is the only numeric field of the list. Once it counts as text there is nothing to
  // choose from, and the question goes straight to the number.
  ScreenFieldAt(Screens.RecordScreen, repeats_)->FieldType = FieldTypeCode(FieldType::TextField);
  KeysFromFile("Ctrl-Y \"3\" Return");
  AskRepeats(kRepeatLabelsTitle);
  EXPECT_EQ(LabelRun.repeat_field, nullptr);
  EXPECT_EQ(LabelRun.repeat_count, 3);
  // F10 at the prompt keeps the count.
  KeysFromFile("Ctrl-Y \"9\" F10");
  AskRepeatCount();
  EXPECT_EQ(LabelRun.repeat_count, 3);
}

TEST_F(LabelRunTest, ThreeAcrossWithBarcodesFromBarCharacters) {
  // This file in the work directory gives the disk file its bar characters, and it has to exist
  // before the run. The next test prints the same kind of label without it and gets readable
  // digits instead.
  WriteWorkFile("BARCHARS.TXT", {'.', ':', '|', '!', '\r', '\n'});
  MakeLabel({3, 40, 2, 6, 2, 1, kSlotDiskFile, true});
  Run();
  EXPECT_TRUE(LabelRun.run_completed);
  ExpectMatchesGolden(Output(), "labels/three-across-barcodes.txt");
}

TEST_F(LabelRunTest, OneAcrossWithBarcodeTextOnADeviceWithoutBars) {
  MakeLabel({1, 40, 0, 6, 0, 1, kSlotDiskFile, true});
  Run(1, 3);
  // No bars on this device: the marker goes and the ZIP with its delivery
  // point digits stays readable.
  const std::string out = Output();
  EXPECT_EQ(out.find('\x9D'), std::string::npos);
  // The ZIP 62701-1234 is followed by 23, the last two digits of the house number in 123 MAIN ST.
  // The leading blank in the searched text stands where the marker would have been.
  EXPECT_NE(out.find(" 62701-123423\r\n"), std::string::npos);
  ExpectMatchesGolden(out, "labels/one-across-barcode-text.txt");
}

TEST_F(LabelRunTest, SqueezeOffKeepsBlankLines) {
  // The presence of this file switches squeezing off; it is written empty, so its contents play no
  // part.
  WriteWorkFile("Fixed.lbl", {});
  MakeLabel({});
  Run(2, 2);
  // Mary Jones has no company: line 2 stays blank, every line keeps the
  // label width.
  const std::string out = Output();
  // Each line is filled to the label's 40 columns: 10 characters of name and 30 blanks, a line of
  // 40 blanks for the missing company, then 16 characters of street and 24 blanks.
  const std::string expected_start = "MARY JONES" + std::string(30, ' ') + "\r\n" + std::string(40, ' ') + "\r\n" +
                                     "45 OAK AVE APT 2" + std::string(24, ' ') + "\r\n";
  EXPECT_EQ(EscapeBytes(out.substr(0, expected_start.size())), EscapeBytes(expected_start));
}

std::vector<std::pair<std::string, bool>> tape_lines;
// Receives the lines in place of the tape writer. The text is a view, so it is copied into a
// string before the run goes on to reuse its row. Returning true tells the run that the line was
// taken.
bool TakeTapeText(std::string_view text, bool line_end) {
  tape_lines.emplace_back(std::string(text), line_end);
  return true;
}

TEST_F(LabelRunTest, TapeTextTakesTheLinesOneByOne) {
  // "TAPE:" as the disk file's name: the tape writer builds its records
  // from the line ends, so a row's lines reach it one by one.
  MakeLabel({});
  tape_lines.clear();
  Destination.WriteTapeText = TakeTapeText;
  Destination.TapeDestination = true;
  Run(1, 2);
  // Both settings are put back before the assertions, because a failing ASSERT leaves the test at
  // once and would skip anything after it.
  Destination.TapeDestination = false;
  Destination.WriteTapeText = nullptr;
  EXPECT_TRUE(LabelRun.run_completed);
  ASSERT_EQ(tape_lines.size(), 14u);  // 2 labels of 6 lines and a margin line
  // The lines arrive without trailing blanks. Index 7 below is the top line of the second label,
  // as one label takes seven calls.
  EXPECT_EQ(tape_lines[0], std::make_pair(std::string("JOHN SMITH"), true));
  EXPECT_EQ(tape_lines[7], std::make_pair(std::string("MARY JONES"), true));
  for (const auto& line : tape_lines) EXPECT_TRUE(line.second) << line.first;
  EXPECT_FALSE(std::filesystem::exists(home_->Work("LABELS.TXT")));
}

TEST_F(LabelRunTest, RestartPrintsFromTheRestartLabel) {
  MakeLabel({});
  Run();
  const std::string full = Output();
  // The full run left the counter at 11. It is set back so that the restarted run numbers its
  // labels 1 to 4.
  LabelUnit.LabelSequenceCounter = 1;
  Run(7, 10);
  const std::string restarted = Output();
  EXPECT_EQ(LabelRun.labels_printed, 4);
  EXPECT_EQ(LabelRun.pieces_skipped, 6);
  // Searching backwards from position 0 can only match at the very start, so this says that the
  // sheet begins with record 7, with no blank labels before it.
  EXPECT_EQ(restarted.rfind("ANN MILLER", 0), 0u);
  // Each label is 6 lines and a margin line; from label 7 on the sheets
  // agree but for the sequence numbers, which restart at 1.
  const std::size_t at = full.find("ANN MILLER");
  ASSERT_NE(at, std::string::npos);
  std::string tail = full.substr(at);
  // Rewrites the tail of the full sheet into what the restarted run should print: label 7 becomes
  // 1, label 10 becomes 4. The record numbers in brackets are left alone, since they do not
  // restart.
  for (int n = 7; n <= 10; ++n) {
    // Old and new numbers are both seven characters, right-aligned: six blanks and a 7, or five
    // blanks and 10. Equal lengths keep the rest of the text in place, and the leading blanks stop
    // the search from hitting digits elsewhere.
    const std::string was = std::string(n < 10 ? 6 : 5, ' ') + std::to_string(n);
    const std::size_t p = tail.find(was);
    ASSERT_NE(p, std::string::npos);
    tail.replace(p, 7, std::string(6, ' ') + std::to_string(n - 6));
  }
  EXPECT_EQ(EscapeBytes(restarted), EscapeBytes(tail));
}

// Rows of the sheet: each row of the 3-across label is its 6 lines and
// one margin line.
std::vector<std::string> SheetRows(const std::string& sheet, int lines_per_row) {
  std::vector<std::string> rows;
  std::size_t at = 0;
  // Steps over lines_per_row line ends at a time and cuts there, keeping the line ends in the row.
  // At least one line per row is required, as with zero the position would not advance.
  while (at < sheet.size()) {
    std::size_t end = at;
    for (int k = 0; k < lines_per_row && end != std::string::npos; ++k) {
      end = sheet.find('\n', end);
      if (end != std::string::npos) ++end;
    }
    // A last row with too few lines is kept as it is: 8 lines at 7 a row give one row of 7 and one
    // of 1.
    if (end == std::string::npos) end = sheet.size();
    rows.push_back(sheet.substr(at, end - at));
    at = end;
  }
  return rows;
}

TEST_F(LabelRunTest, AFullFloppyTakesTheNextDiskBetweenRows) {
  MakeLabel({3, 40, 2, 6, 2, 1});
  Run();
  const std::vector<std::string> rows = SheetRows(Output(), 7);
  ASSERT_EQ(rows.size(), 4u);
  // Room on drive A for two rows, each counted with 2 bytes more, and one
  // byte less than the row check asks for (3 x (40 + 2) x 6 = 756): the
  // third row goes whole to the next disk.
  const std::size_t room = rows[0].size() + rows[1].size() + 2 * 2 + 755;
  ScopedEnv capacity("ORVENDA_DRIVES_A_CAPACITY_KBYTES", "10");
  // The capacity is an environment setting, so the settings and then the drives are set up again
  // for it to count. The current drive and directory are chosen again after that, before names are
  // used.
  ReloadSettings();
  InitDosDrives();
  ASSERT_EQ(SetCurrentDrive('C'), kDosOk);
  ASSERT_EQ(ChangeDirectory("C:\\ORVENDA"), kDosOk);
  // Fills drive A until exactly the computed room is left. The stream is a temporary and closes at
  // the end of the statement, so the bytes are on the disk before the run measures it.
  std::ofstream(home_->root() + "/a/FULL.DAT") << std::string(10 * 1024 - room, 'x');
  // The first Return answers the message about the full disk; the rest types the name under which
  // the remaining rows are written.
  KeysFromFile("Return Ctrl-Y \"B:REST.TXT\" Return");
  Destination.DestinationName = "A:LABELS.TXT";
  // The expected rows came from a run numbered from 1, so this one must begin at 1 too for the
  // bytes to agree.
  LabelUnit.LabelSequenceCounter = 1;
  RunLabelPrinting("Label ", 1, 10, 1);
  EXPECT_TRUE(LabelRun.run_completed);
  EXPECT_EQ(EscapeBytes(ReadBinaryFile(home_->root() + "/a/LABELS.TXT")), EscapeBytes(rows[0] + rows[1]));
  EXPECT_EQ(EscapeBytes(ReadBinaryFile(home_->root() + "/b/REST.TXT")), EscapeBytes(rows[2] + rows[3]));
}

TEST_F(LabelRunTest, CancelStopsCleanlyWithTheCounters) {
  MakeLabel({3, 40, 2, 6, 2, 1});
  cancel_at_record = 4;
  // The substitution hook is called for each record that is printed, which makes it a fixed point
  // at which to raise the cancel flag.
  LabelUnit.LabelRunHooks.ApplyFieldChanges = CancelAtRecord;
  Run();
  EXPECT_TRUE(RunFlags.RunCancelled);
  EXPECT_FALSE(LabelRun.run_completed);
  // Records 1 to 3 filled the first row, which was printed; record 4's
  // label was formatted and counted, its row dropped.
  EXPECT_EQ(LabelRun.labels_printed, 4);
  EXPECT_EQ(LabelRun.rows_printed, 1);
  // This counter stands one past the last record taken, so a cancel at record 4 leaves 5, and an
  // uncancelled run over all ten records leaves 11.
  EXPECT_EQ(LabelRun.record_counter, 5);
  EXPECT_EQ(LabelRun.pieces_skipped, 0);
  EXPECT_EQ(LabelRun.pieces_printed, 0);
  EXPECT_EQ(LabelRun.position, 0);
  // The dropped row is also cleared from memory; otherwise record 4's label could appear in the
  // first row of the next run.
  EXPECT_EQ(LabelRowLine(1).find_first_not_of(' '), std::string_view::npos);
  const std::string out = Output();
  EXPECT_NE(out.find("JOHN SMITH"), std::string::npos);
  // The third label ends the row, and its line end follows the name directly: trailing blanks are
  // not written. The last name is cut to its 15 characters.
  EXPECT_NE(out.find("ALBERT EINSTEIN-LONGNA\r\n"), std::string::npos);
  EXPECT_EQ(out.find("O'BRIEN"), std::string::npos);
  EXPECT_FALSE(Destination.DestinationOpen);
  // In the progress window, where the key bar after the run does not cover it.
  EXPECT_NE(RowBytes(ProgressResultRow()).find("Label  Run Cancelled"), std::string::npos);
  EXPECT_EQ(RowBytes(25).find("Run Cancelled"), std::string::npos);

  // A cancel at record 8: the second row, complete and held for the file,
  // is written; the third is dropped.
  cancel_at_record = 8;
  // The cancel flag is still set from the run above and nothing here clears it, so reaching record
  // 8 also shows that a run clears it when it starts.
  Run();
  EXPECT_EQ(LabelRun.labels_printed, 8);
  // Records 1 to 3 and 4 to 6 make the two rows. Records 7 and 8 had been formatted and counted,
  // which is why 8 labels go with only 2 rows.
  EXPECT_EQ(LabelRun.rows_printed, 2);
  const std::vector<std::string> rows = SheetRows(Output(), 7);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[1].find("O'BRIEN & SONS"), std::string::npos);
  EXPECT_EQ(Output().find("ANN MILLER"), std::string::npos);
  EXPECT_FALSE(Destination.DestinationOpen);
}

TEST_F(LabelRunTest, TheFirstLabelHearsF10AndTheLastRecordIsCounted) {
  MakeLabel({});
  Run();
  // The pause check and the progress window run only now and then; the
  // window still shows the last record of the run.
  EXPECT_EQ(RowBytes(10, 50, 10), "        10");
  // F10 waiting when the run starts is heard at the first label; "y"
  // answers the question whether to cancel.
  KeysFromFile("y");
  // F10 is put in as a waiting keystroke, while the answer comes from the key file. The run finds
  // the first when it checks for a pause and reads the second only at the question.
  TypeKeyStroke(ExtendedKey(kKeyF10));
  Run();
  EXPECT_TRUE(RunFlags.RunCancelled);
  EXPECT_EQ(LabelRun.labels_printed, 1);
  EXPECT_EQ(LabelRun.record_counter, 2);
  // The row of one label was printed before the check at its end.
  EXPECT_EQ(Output().rfind("JOHN SMITH", 0), 0u);
  EXPECT_EQ(Output().find("MARY"), std::string::npos);
}

TEST_F(LabelRunTest, CopiesAndBlankPages) {
  MakeLabel({});
  LabelUnit.LabelBlankPages = 2;
  Run(1, 2, 2);
  const std::string out = Output();
  // A blank page is a form feed and a carriage return, so two of them take 4 bytes, and the second
  // copy must begin right behind them.
  const std::size_t between = out.find("\f\r\f\r");
  ASSERT_NE(between, std::string::npos);
  EXPECT_EQ(out.find("JOHN SMITH", between), between + 4);
  EXPECT_EQ(LabelRun.labels_printed, 4);
}

// The line item report of the fixture's eight fields on an 80-column page:
// a field that no longer fits starts a continuation line, indented by 10 on
// the heading lines and by 13 on the record lines; a heading is cut to its
// field's width ("St" of "State").
TEST_F(LabelRunTest, LineItemReportWrapsColumnsPastThePageWidth) {
  // Each column takes its field's width and one blank. The first line holds 10 + 13 + 16 + 26 = 65
  // columns, and Street with 31 more would reach 96. The continuation holds 10 + 31 + 19 + 3 + 11
  // = 74; Repeats needs 7 and would make 81, one too many, so it gets a line of its own.
  const std::vector<std::string> headings = LineItemHeadingLines("Line Item Report for: Sample People", "  Rec No  ", 80);
  const std::vector<std::string> expected_headings = {
      "Line Item Report for: Sample People",
      "  Rec No  First        Last            Company                   ",
      "          Street                         City               St Zip        ",
      "          Repeat ",
      std::string(80, '='),
  };
  EXPECT_EQ(headings, expected_headings);

  // The report lines take the field values from the record buffer; the number passed to
  // LineItemLines is only what is printed in front, so the two have to be kept in step here.
  ReadRecord(ListDatabase.ListDataFile, 1, ListDatabase.RecordBuffer);
  const std::vector<std::string> lines = LineItemLines(1, "", 80);
  const std::vector<std::string> expected_lines = {
      "        1 JOHN         SMITH           ACME TOOL CO              ",
      "             123 MAIN ST                    SPRINGFIELD        IL 62701-1234 ",
      "                    ",
  };
  EXPECT_EQ(lines, expected_lines);
  EXPECT_EQ(LineItemLines(0, "", 80), std::vector<std::string>{std::string(80, '-')}) << "record 0 is a rule";

  // A field too wide for a continuation line is cut to the page width less 15.
  const std::vector<std::string> narrow = LineItemHeadingLines("T", "  Rec No  ", 40);
  // Guards the index below. After the title come one line with First and Last, 39 columns, one
  // with Company, and then Street: 10 for the indentation, 25 for the cut field and 1 blank make
  // 36.
  ASSERT_GE(narrow.size(), 4u);
  EXPECT_EQ(narrow[3], "          Street                    ") << "30 cut to 25 on a 40-column page";
}

TEST_F(LabelRunTest, LineItemReportRunPrintsTheHeadingsAndALinePerRecord) {
  MakeLabel({});
  ASSERT_TRUE(WriteDestinationLine("", false)) << "the label program opens the format's disk file first";
  // Called directly because Run would first remove the very file that the line above has just
  // opened.
  RunLabelPrinting("Report ", 1, 2, 1);
  EXPECT_TRUE(LabelRun.run_completed);
  const std::string out = Output();
  EXPECT_NE(out.find("Line Item Report for: Sample People"), std::string::npos) << out;
  EXPECT_NE(out.find("  Rec No  First        Last"), std::string::npos);
  EXPECT_NE(out.find("        2 MARY         JONES"), std::string::npos);
  EXPECT_EQ(out.find("        3 ALBERT"), std::string::npos) << "the range ends at record 2";
}

TEST_F(LabelRunTest, AskCopiesTakesOneForNothingAndAsksBlankPagesOnlyForLabels) {
  struct Case {
    const char* keys;
    int report_mode;
    int copies;
    int blank_pages;
    const char* note;
  };
  const Case cases[] = {
      {"3 Return 2 Return", 0, 3, 2, "three copies, two blank pages"},
      {"0 Return", 0, 1, 0, "0 copies gives 1 and no blank pages question"},
      {"Return", 0, 1, 0, "no number gives 1"},
      {"2 Return Return", 0, 2, 1, "the blank pages default to 1"},
      {"2 Return", 1, 2, 0, "a report run is not asked for blank pages"},
      {"4 Return 9 Return", 0, 4, 4, "at most 4 blank pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    ListDirectory.DirHeader.ReportMode = static_cast<std::uint8_t>(c.report_mode);
    // Neither 7 nor the 9 below is an expected result in the table, so a value that AskCopies
    // fails to set cannot pass for a correct one.
    LabelUnit.LabelBlankPages = 7;
    int copies = 9;
    KeysFromFile(c.keys);
    AskCopies(copies, true);
    EXPECT_EQ(copies, c.copies);
    EXPECT_EQ(LabelUnit.LabelBlankPages, c.blank_pages);
  }
  // The directory header is shared by the whole program, so the report mode of the fifth case must
  // not outlast this test.
  ListDirectory.DirHeader.ReportMode = 0;
  ShowCopies(12);
  EXPECT_EQ(RowBytes(24, 61, 13), "# Copies:  12");
}

// Field substitution: fields of the record screen marked with constants are
// written into every printed record, and the index entries follow the new
// keys once the run is over.
class FieldChangeTest : public LabelRunTest {
 protected:
  // Adds an index keyed on the first ten characters of Company. The key description has to be
  // complete before any keys are made, and its length sum agrees with the key length given to the
  // index file.
  void SetUp() override {
    LabelRunTest::SetUp();
    ASSERT_EQ(MakeIndexFile(BTree.ListIndexFiles[0], "C:APEOPLE.ID1", 10, true), IndexStatus::kOk);
    BTree.ListKeySegments = KeySegmentTable{};
    BTree.ListKeySegments.IndexCount = 1;
    BTree.ListKeySegments.Indexes[0].Segments[0] = KeySegmentSource{kCompanyAt, 1, 10, 0};
    BTree.ListKeySegments.Indexes[0].SegmentCount = 1;
    BTree.ListKeySegments.Indexes[0].LengthSum = 10;
    for (std::uint32_t n = 1; n <= 10; ++n) {
      // Keys are built from the record buffer, so a record is read before its entry is added.
      ReadRecord(ListDatabase.ListDataFile, n, ListDatabase.RecordBuffer);
      ASSERT_EQ(UpdateRecordKeys(n, true), IndexStatus::kOk);
    }
  }
  void TearDown() override {
    (void)CloseIndexFile(BTree.ListIndexFiles[0]);
    BTree.ListKeySegments = KeySegmentTable{};
    // Drops the marks; left in place they would make a later run write constants into its own
    // records.
    InitFieldChanges();
    LabelRunTest::TearDown();
  }
  // Reads the record from the file again, so the result is what was really stored and not what the
  // run left in memory. This overwrites the record buffer. Positions count from 1, hence the
  // subtraction.
  std::string FieldOf(std::uint32_t n, int at, int length) {
    ReadRecord(ListDatabase.ListDataFile, n, ListDatabase.RecordBuffer);
    return std::string(reinterpret_cast<const char*>(ListDatabase.RecordBuffer.data()) + at - 1, static_cast<std::size_t>(length));
  }
  // Gives the record number for a key, or 0 when it is not found, which is unambiguous because
  // records count from 1. Shorter keys are padded to the ten characters the index holds.
  std::uint32_t Indexed(const std::string& key) {
    std::uint32_t record = 0;
    return FindIndexEntry(BTree.ListIndexFiles[0], record, PadRight(key, 10, ' ')) == IndexStatus::kOk ? record : 0;
  }
};

TEST_F(FieldChangeTest, ConstantsAreWrittenIntoThePrintedRecordsAndTheirKeys) {
  MakeLabel({});
  // Return passes First and Last by; ACME goes into Company; F3 marks the
  // empty State; F2 ends on it.
  KeysFromFile("Return Return Z E N I T H Return Return Return F3 F2");
  // The keys put ZENITH into Company; the next three Returns leave it and pass Street and City,
  // which brings F3 to State. That makes the two marks counted below.
  ASSERT_TRUE(MarkFieldsForChange("Mark fields to be changed on printing", "REPLACE VALUES"));
  ASSERT_TRUE(FieldChanges.marks_present);
  EXPECT_EQ(FieldChanges.marks.size(), 2u);
  Run(1, 3);
  ASSERT_TRUE(LabelRun.run_completed);
  for (std::uint32_t n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(FieldOf(n, kCompanyAt, kCompanyLength), PadRight("ZENITH", kCompanyLength, ' '));
    EXPECT_EQ(FieldOf(n, kStateAt, kStateLength), "  ") << "an F3 mark on an empty field writes blanks";
  }
  // Record 4 lies just outside the printed range and must keep its company and, further down, its
  // index entry.
  EXPECT_EQ(FieldOf(4, kCompanyAt, kCompanyLength), PadRight("O'BRIEN & SONS", kCompanyLength, ' '));
  EXPECT_EQ(FieldOf(1, kLastAt, kLastLength), PadRight("SMITH", kLastLength, ' ')) << "unmarked fields stay";
  EXPECT_NE(Indexed("ZENITH"), 0u);
  EXPECT_EQ(Indexed("ACME TOOL "), 0u) << "the old key is gone";
  EXPECT_EQ(Indexed("O'BRIEN & "), 4u);
}

TEST_F(FieldChangeTest, CancelledMarkingChangesNothing) {
  MakeLabel({});
  // A value is typed into Company before F10, so the test shows that leaving the screen discards
  // marks already made, not merely that none were set.
  KeysFromFile("Return Return X Return F10 y");
  EXPECT_FALSE(MarkFieldsForChange("Mark fields to be changed on printing", "REPLACE VALUES"));
  EXPECT_FALSE(FieldChanges.marks_present);
  const std::string before = FieldOf(1, kCompanyAt, kCompanyLength);
  Run(1, 1);
  EXPECT_EQ(FieldOf(1, kCompanyAt, kCompanyLength), before);
}

TEST_F(FieldChangeTest, SequenceInsertionNumbersTheRecordsWithoutPrinting) {
  MakeLabel({});
  SetSequenceInsertion(true);
  // End jumps to the last field, Repeats, which then receives the number of each record
  // right-aligned in its six characters.
  KeysFromFile("End F3 F2");
  ASSERT_TRUE(MarkFieldsForChange("Select field to receive Presort Data", "MARK LABELS"));
  ASSERT_TRUE(FieldChanges.marks_present);
  // Substitution still takes place with output suppressed, so the records are updated although no
  // file is made.
  LabelUnit.OutputSuppressed = true;
  Run();
  LabelUnit.OutputSuppressed = false;
  EXPECT_EQ(FieldOf(1, kRepeatAt, kRepeatLength), "     1");
  EXPECT_EQ(FieldOf(10, kRepeatAt, kRepeatLength), "    10");
  EXPECT_FALSE(std::filesystem::exists(home_->Work("LABELS.TXT")));
}

// The values are read from the state of the presort and label runs, so the test fills that state
// by hand and needs neither a label nor a run.
TEST_F(FieldChangeTest, ComputedValues) {
  PresortLabels.last_endorsement = "**CAR-RT SORT**";
  PresortLabels.last_sack_pack = "S12 P3";
  LabelRun.last_zone_text = "4";
  FieldChanges.counter = 42;
  struct Case {
    ComputedValue kind;
    bool destination;
    int length;
    std::string value;
  };
  // With a destination entry the letter takes the first place and the number is aligned in the
  // other five: S, three blanks, 42. Both sequence cases show 42, so asking for the value does not
  // advance the counter. Texts shorter than the field come back unpadded.
  const Case cases[] = {
      {ComputedValue::SequenceNumber, false, 6, "    42"},
      {ComputedValue::SequenceNumber, true, 6, "S   42"},
      {ComputedValue::Endorsement, false, 20, "**CAR-RT SORT**"},
      {ComputedValue::SackPackNumber, false, 9, "S12 P3"},
      {ComputedValue::Zone, false, 1, "4"},
  };
  for (const Case& c : cases) {
    PresortSelect.scf_entry = c.destination;
    PresortSelect.destination_letter = 'S';
    EXPECT_EQ(ComputedFieldValue(c.kind, c.length), c.value);
  }
  PresortSelect = PresortSelectionState{};
  PresortLabels = PresortLabelState{};
}

TEST_F(FieldChangeTest, ScriptValuesMarkByFieldNumberOrName) {
  MakeLabel({});
  // The part before the hyphen is a field number or the start of a field name, the part after it
  // is the value. COMP finds Company; the empty entry, the unknown name and number 9 of eight
  // fields are passed over without stopping the rest.
  const std::vector<std::string> values = {"6-Y", "COMP-NEW CO", "", "NOSUCH-X", "9-Z"};
  MarkFieldsFromValues(values);
  ASSERT_EQ(FieldChanges.marks.size(), 2u) << "field 6 (State) and Company; no field 9 nor NOSUCH";
  Run(1, 1);
  EXPECT_EQ(FieldOf(1, kStateAt, kStateLength), "Y ");
  EXPECT_EQ(FieldOf(1, kCompanyAt, kCompanyLength), PadRight("NEW CO", kCompanyLength, ' '));
}

TEST_F(LabelRunTest, NoLiveRecordsPrintsNothing) {
  MakeLabel({});
  for (std::uint32_t n = 1; n <= 10; ++n) ASSERT_TRUE(DeleteRecord(ListDatabase.ListDataFile, n));
  // Answers the message that appears when the sequence has no live record.
  KeysFromFile("Return");
  Run();
  EXPECT_FALSE(std::filesystem::exists(home_->Work("LABELS.TXT")));
  EXPECT_FALSE(LabelRun.run_completed);
}

int field_changes = 0;
void CountFieldChanges() { ++field_changes; }

TEST_F(LabelRunTest, CountingAndInsertionPassesPrintNothing) {
  MakeLabel({3, 40, 2, 6, 2, 1});
  LabelUnit.LabelRunHooks.ApplyFieldChanges = CountFieldChanges;
  struct Case {
    bool counting;
    bool suppressed;
    long labels;
    const char* note;
  };
  // In both passes the records are walked to the end and reach the hook; they differ in whether
  // labels are formatted. That is why the record counter is 11 in both cases but the label count
  // is 0 in one and 10 in the other.
  const Case cases[] = {
      {true, false, 0, "a counting pass formats nothing"},
      {false, true, 10, "with output suppressed the rows are built but not printed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    LabelUnit.CalculationPass = c.counting;
    LabelUnit.OutputSuppressed = c.suppressed;
    field_changes = 0;
    Run();
    EXPECT_TRUE(LabelRun.run_completed);
    EXPECT_EQ(LabelRun.labels_printed, c.labels);
    EXPECT_EQ(LabelRun.record_counter, 11);
    EXPECT_EQ(field_changes, 10);  // every record reaches the field substitution
    EXPECT_FALSE(std::filesystem::exists(home_->Work("LABELS.TXT")));
  }
  // Nor do fixed-length records, whose fields are taken as they are formatted.
  FreeScreenFields(LabelUnit.ActiveLabelHeader, 0);
  // The previous label's items have been freed just above, so this one is built into an empty
  // header.
  MakeLabel({1, 40, 0, 6, 0, 1, kSlotFixedLength});
  LabelUnit.CalculationPass = false;
  LabelUnit.OutputSuppressed = true;
  Run();
  EXPECT_EQ(LabelRun.labels_printed, 10);
  EXPECT_FALSE(std::filesystem::exists(home_->Work("LABELS.TXT")));
  LabelUnit.OutputSuppressed = false;
}

TEST_F(LabelRunTest, FixedLengthFileHasOneRecordPerLabel) {
  MakeLabel({1, 40, 0, 6, 0, 1, kSlotFixedLength});
  Run(1, 2);
  // Each item padded to its field's width, in ring order, then the record
  // end: first name 12, last name 15, company 25, street 30, city 18, ","
  // 1, state 2, ZIP 10, and the specials in the width of their pictures:
  // the sequence number 8, the record number 10.
  const std::string first = std::string("JOHN        SMITH          ") + "ACME TOOL CO             " +
                            "123 MAIN ST                   " + "SPRINGFIELD       " + "," + "IL" + "62701-1234" +
                            "      1 " + "[1]       " + "\r\n";
  const std::string out = Output();
  ASSERT_GE(out.size(), first.size());
  EXPECT_EQ(EscapeBytes(out.substr(0, first.size())), EscapeBytes(first));
  // The record end is the only line break: unlike a printed label, a fixed-length record has
  // neither breaks between its rows nor a margin line.
  EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
}

TEST_F(LabelRunTest, PrinterGetsSetUpCodesAndLines) {
  std::vector<std::uint8_t> printer = PrinterRecordBytes("Label Printer", 66, 132);
  printer[printer_record::kMaxLine] = 132;
  printer[printer_record::kMethod] = 2;
  printer[printer_record::kCount1] = 1;
  printer[printer_record::kCount2] = 1;
  // The control strings are mostly readable tags, so the golden file shows where in the output
  // each code was sent.
  SetControlBytes(printer, 'x', "<6LPI>");
  SetControlBytes(printer, 'w', "<10CPI>");
  SetControlBytes(printer, 'r', "<RESET>");
  SetControlBytes(printer, 'z', "\x1B");
  SetControlBytes(printer, 'g', "L");
  // The table must be written before the run, since the default printer slot takes its width and
  // control strings from it.
  WriteTable({printer});
  MakeLabel({1, 40, 0, 6, 0, 1, kSlotDefaultPrinter, true});
  Run(1, 2);
  ExpectMatchesGolden(Captured(), "labels/printer-one-across.txt", true);
}

TEST_F(LabelRunTest, LineWidthCutsTheLastLabel) {
  // 3 across of width 35 with indentation 2 on an 80-column device.
  std::vector<std::uint8_t> printer = PrinterRecordBytes("Narrow", 66, 80);
  printer[printer_record::kMaxLine] = 80;
  printer[printer_record::kMethod] = 12;
  WriteTable({printer});
  MakeLabel({3, 35, 0, 6, 2, 1, kSlotDefaultPrinter});
  // Settles the line width from the printer and the format; ClearLabelRow then makes blank lines
  // of that width. Text can only be placed after both. Here three labels of 35 and the indentation
  // need 107 columns, but the device allows 80.
  PrepareLabelDevice();
  EXPECT_EQ(LabelRun.line_width, 80);
  ClearLabelRow();
  EXPECT_EQ(LabelRowLine(1).size(), 80u);
  // Columns 75 to 80 leave room for six of the ten characters; the rest is dropped and does not
  // wrap.
  PutLabelRowText(1, 75, "ABCDEFGHIJ");
  EXPECT_EQ(LabelRowLine(1).substr(74), "ABCDEF");

  // At 12 characters an inch the row is 230 columns, however wide the
  // labels: 5 across of 50 are cut there.
  FreeScreenFields(LabelUnit.ActiveLabelHeader, 0);
  MakeLabel({5, 50, 0, 6, 0, 1, kSlotDefaultPrinter});
  LabelFormat twelve = ReadLabelFormat(LabelUnit.ActiveLabelHeader);
  twelve.CharsPerInch = 12;
  // The pitch is not part of LabelShape, so it is changed in the finished label. The device has to
  // be prepared again before the new value takes effect.
  WriteLabelFormat(twelve, LabelUnit.ActiveLabelHeader);
  PrepareLabelDevice();
  EXPECT_EQ(LabelRun.line_width, 230);
  ClearLabelRow();
  PutLabelRowText(2, 225, std::string(80, 'X'));
  EXPECT_EQ(LabelRowLine(2).size(), 230u);
  EXPECT_EQ(LabelRowLine(2).substr(224), "XXXXXX");
  // A start beyond the last column writes nothing and does not lengthen the line.
  PutLabelRowText(2, 231, "Y");
  EXPECT_EQ(LabelRowLine(2).size(), 230u);
}

// --- formatting one label -------------------------------------------------------------------

class FormatLabelTest : public LabelRunTest {
 protected:
  // Reads record n into the record buffer.
  void Load(std::uint32_t n) {
    ReadRecord(ListDatabase.ListDataFile, n, ListDatabase.RecordBuffer);
    // Set along with the buffer because the record number item prints this number, which the read
    // above does not take from the test.
    ListDatabase.CurrentRecordNumber = n;
  }
  // A label of the given items only, 1 across, width 40.
  void Items(const std::vector<DefinitionField>& items) {
    // Replaces the label completely, so a test may call it once per case. It ends with a blank row
    // ready for FormatLabel.
    FreeScreenFields(LabelUnit.ActiveLabelHeader, 0);
    LabelFormat f;
    f.PrinterNumber = kSlotDiskFile;
    SetLabelGeometry(f, 40, 6);
    WriteLabelFormat(f, LabelUnit.ActiveLabelHeader);
    for (const DefinitionField& item : items) AppendScreenField(LabelUnit.ActiveLabelHeader, item);
    PrepareLabelDevice();
    ClearLabelRow();
  }
  // Makes a label item from a record screen field: a copy of the field with a new place on the
  // label, and a text of underscores as long as the space it takes there.
  DefinitionField FieldItem(int field, int column, int row, int width) {
    DefinitionField item = *ScreenFieldAt(Screens.RecordScreen, field);
    item.Text = std::string(static_cast<std::size_t>(width), '_');
    item.Column = static_cast<std::uint8_t>(column);
    item.Row = static_cast<std::uint8_t>(row);
    item.Color = 0;
    // Color and Background together hold a 16-bit code that tells item sorts apart. For a field it
    // is the field number, with 0 in the high byte.
    item.Background = static_cast<std::uint8_t>(field);
    return item;
  }
  static DefinitionField Special(const std::string& text, int column, int row) {
    DefinitionField item;
    item.Kind = kSpecialItem;
    item.Text = text;
    item.Length = static_cast<std::uint8_t>(text.size());
    item.Column = static_cast<std::uint8_t>(column);
    item.Row = static_cast<std::uint8_t>(row);
    // A special item's code is looked up from the first character of its picture and split over
    // the same two bytes, high byte in Color.
    const std::int16_t code = SpecialCell(static_cast<std::uint8_t>(text[0]));
    item.Color = static_cast<std::uint8_t>(static_cast<std::uint16_t>(code) >> 8);
    item.Background = static_cast<std::uint8_t>(code & 0xFF);
    return item;
  }
  static DefinitionField Constant(const std::string& text, int column, int row) {
    DefinitionField item;
    item.Text = text;
    item.Length = static_cast<std::uint8_t>(text.size());
    item.Column = static_cast<std::uint8_t>(column);
    item.Row = static_cast<std::uint8_t>(row);
    item.Color = 0xFF;
    // A constant's code is its first character negated: a comma, 44, gives -44, which is FF in the
    // high byte and D4 in the low one.
    item.Background = static_cast<std::uint8_t>(-static_cast<int>(static_cast<unsigned char>(text[0])) & 0xFF);
    return item;
  }
  // A copy of one row line without its trailing blanks, so that expected texts need not be padded
  // to the label width.
  static std::string Line(int n) {
    std::string text(LabelRowLine(n));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
};

TEST_F(FormatLabelTest, FieldsCloseUpToOneBlankAndPunctuationAttaches) {
  // The comma sits in column 29, directly behind the 15 columns of Last, and so follows the name
  // without a blank. State starts at 31, one column after the comma, and that blank is kept.
  Items({FieldItem(first_, 1, 1, kFirstLength), FieldItem(last_, 14, 1, kLastLength),
         Constant(",", 29, 1), FieldItem(state_, 31, 1, 2)});
  Load(1);
  FormatLabel();
  EXPECT_EQ(Line(1), "JOHN SMITH, IL");
}

TEST_F(FormatLabelTest, BlankLinesSqueezeUnlessABarcodePinsTheRows) {
  const std::string picture = std::string(1, '\xDE') + std::string(28, '\xDD');
  // Rows 1 to 3 lie above the barcode, so the missing company on row 2 lets the street move up and
  // leaves row 3 empty.
  Items({FieldItem(first_, 1, 1, 12), FieldItem(company_, 1, 2, 25), FieldItem(street_, 1, 3, 30),
         Special(picture, 1, 5), FieldItem(city_, 1, 6, 18)});
  Load(2);  // no company
  FormatLabel();
  EXPECT_EQ(Line(1), "MARY");
  EXPECT_EQ(Line(2), "45 OAK AVE APT 2");
  EXPECT_EQ(Line(3), "");
  // The barcode stays on row 5 and the city below it on row 6.
  EXPECT_EQ(Line(5), "\x9D" "61602");
  EXPECT_EQ(Line(6), "PEORIA");
}

TEST_F(FormatLabelTest, ZipPlus4ItemsCarryTheDeliveryPointAndTheCheckDigit) {
  struct Case {
    std::uint32_t record;
    std::string special;
    std::string expected;
    const char* note;
  };
  // The first character of a picture selects the item and the whole picture sets its width. The
  // check digit brings the digit sum to a multiple of ten: 31 + 9 = 40. The expected texts with
  // the marker are written as two literals because a hex escape would otherwise swallow the digits
  // after it.
  const Case cases[] = {
      {5, std::string(1, '\x1E') + "_ZIP+4+DP__", "50010-980134", "RR 2 BOX 34: with hyphen"},
      {5, std::string(1, '\x1F') + "_ZIP+4+DP_", "50010980134", "without hyphen"},
      {5, std::string(1, '\x1F') + "_ZIP+4+DP_C", "500109801349", "check digit: the digits sum to 31"},
      {2, std::string(1, '\x1E') + "_ZIP+4+DP__", "61602", "a five-digit ZIP has no delivery point"},
      {9, std::string(1, '\xF4') + "-ZIP+4/DP-", "11375343434", "12-34: the last group"},
      {1, "[########]", "[1]", "record number"},
      {1, "FILENAME", "APEOPLE", "file name"},
      {1, std::string(1, '\xEE') + "      1", "0000001", "sequence number with zeros"},
      {1, std::string(1, '\xDD') + std::string(9, '\xDD'), "\x9D" "62701-1234", "221: the marker and the ZIP text"},
      {1, std::string(1, '\xDE') + std::string(28, '\xDD'), "\x9D" "62701-123423",
       "222: the marker, the ZIP+4 and the delivery point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Items({Special(c.special, 1, 1)});
    Load(c.record);
    // Set for each case because formatting a sequence number moves the counter on, as the last
    // check of this test shows.
    LabelUnit.LabelSequenceCounter = 1;
    FormatLabel();
    EXPECT_EQ(Line(1), c.expected);
  }
  // A counter past 7 digits prints whole.
  Items({Special(std::string(1, '\xE4') + "      1", 1, 1)});
  LabelUnit.LabelSequenceCounter = 12345678;
  FormatLabel();
  EXPECT_EQ(Line(1), "12345678");
  EXPECT_EQ(LabelUnit.LabelSequenceCounter, 12345679);
}

TEST_F(FormatLabelTest, DeliveryPointDigits) {
  struct Case {
    std::uint32_t record;
    const char* digits;
    const char* note;
  };
  // The digits are the last two of the house or box number, filled with a leading zero: 123 gives
  // 23, 7 gives 07. An apartment number is not used, a rural route yields to its box, and of 12-34
  // the part after the hyphen counts.
  const Case cases[] = {
      {1, "23", "123 MAIN ST"},    {2, "45", "45 OAK AVE APT 2"}, {4, "07", "PO BOX 7: one digit"},
      {5, "34", "RR 2 BOX 34"},    {7, "09", "9 ELM: two words, the last has none"},
      {9, "34", "12-34 QUEENS BLVD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    Load(c.record);
    EXPECT_EQ(DeliveryPointDigits(), c.digits);
  }
  // Without a delivery address field there is no number to read, and 99 is the answer. Tear-down
  // resets the postal fields, so the pointer need not be restored.
  PostalFields.DeliveryAddressField = nullptr;
  EXPECT_EQ(DeliveryPointDigits(), "99");
}

TEST_F(FormatLabelTest, RepeatCountsFromTheRepeatField) {
  struct Case {
    const char* text;
    long repeats;
  };
  // The texts must have exactly six characters, as the whole field is copied into the buffer.
  // Commas and the dollar sign are skipped, and a blank or zero count still gives one label.
  const Case cases[] = {{" 1,250", 1250}, {"    $3", 3}, {"      ", 1}, {"     0", 1}, {"    12", 12}};
  SetRepeatChoice(ScreenFieldAt(Screens.RecordScreen, repeats_), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::copy_n(c.text, kRepeatLength, ListDatabase.RecordBuffer.begin() + kRepeatAt - 1);
    EXPECT_EQ(RepeatCountForRecord(), c.repeats);
  }
  // With no field chosen the fixed count applies, whatever the buffer holds.
  SetRepeatChoice(nullptr, 4);
  EXPECT_EQ(RepeatCountForRecord(), 4);
}

TEST_F(FormatLabelTest, CleanUpActsOnFieldTextsOnly) {
  Items({Constant("\x0E", 1, 1), FieldItem(first_, 2, 1, 12), FieldItem(last_, 15, 1, 15)});
  Load(1);
  // Overwrites the name only in the buffer, after the record was read; a later read would undo it.
  // The result loses the second byte and closes up, so four characters become three.
  std::copy_n("j\x01hn", 4, ListDatabase.RecordBuffer.begin() + kFirstAt - 1);
  ResetCleanupOptions();
  Cleanup.UpperCase = true;
  SettleCleanupOptions();
  FormatLabel();
  // The field loses its control character and is upper-cased; the
  // constant's control character (expanded print) stays in the line.
  EXPECT_EQ(Line(1), "\x0E" "JHN SMITH");
  // Wanted is cleared after the reset, so that clean-up stays off for the tests that follow.
  ResetCleanupOptions();
  Cleanup.Wanted = false;
}

// A program starts with clean-up off: the options' defaults (control and
// high characters stripped) act only once the operator or a script asks.
TEST_F(FormatLabelTest, NoCleanUpUntilItIsAskedFor) {
  Items({FieldItem(first_, 1, 1, 12), FieldItem(last_, 14, 1, 15)});
  Load(1);
  std::copy_n("J\x81rg", 4, ListDatabase.RecordBuffer.begin() + kFirstAt - 1);
  ResetCleanupOptions();
  Cleanup.Wanted = false;
  FormatLabel();
  EXPECT_EQ(Line(1), "J\x81rg SMITH");
}

}  // namespace
